// A small set of screens built the way the tool builds its own, with handlers
// that record the key they receive.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "menus/main_menu.h"
#include "menus/menu.h"
#include "menus/numbered_choices.h"
#include "menus/yes_or_no.h"
#include "model/state.h"
#include "support/recording_output.h"

namespace menus_test {

// The question before leaving with unsaved changes, as the operator reads it.
// Written out here rather than taken from the tool, so a changed text fails.
inline constexpr const char* kUnsavedQuestion =
    "Warning: changes won't be saved Do you want to quit anyway? (y/n)";

struct Screens {
  RecordingOutput out;
  model::State state;
  std::vector<std::string> calls;  // "tag:key" for every recording handler run

  std::shared_ptr<menus::Menu> recorded = menus::NewStage<menus::Menu>();  // where recording handlers lead
  std::shared_ptr<menus::Menu> parent = menus::NewStage<menus::Menu>();    // the stage Back goes to
  std::shared_ptr<menus::MainMenu> main = menus::NewMainMenu();
  // A session of no records, opened from main.
  menus::TuningSession session{{}, main->Ref()};
  // Like the tuning screen: one entry and Back through the warning.
  std::shared_ptr<menus::Menu> warned = menus::NewStage<menus::Menu>("[t/warn] Choose option:");
  // Like a suggestion list: one entry, Save, Back.
  std::shared_ptr<menus::Menu> saver = menus::NewStage<menus::Menu>("[t/list] Choose option [Save]:");
  // A numbered selection whose second label is the key of Back; "/" leads to main.
  std::shared_ptr<menus::Menu> numbered = menus::NewStage<menus::Menu>();
  std::shared_ptr<menus::YesOrNoMenu> confirm;

  Screens() {
    state.Out = &out;
    warned->AddOption("1", "Show all", record("warned"));
    menus::AddBackWithWarning(*warned, parent->Ref());
    saver->AddOption("1", "Choose tuning suggestion to handle", record("list"));
    saver->AddSave(record("save"));
    saver->AddBack(parent->Ref());
    menus::AddNumberedChoices(*numbered, session, {"[t/asset] Choose option:", {"alpha", "B"}, recordNumber("num"),
                                                   parent->Ref()});
    confirm = menus::ShareStage(menus::NewYesOrNoMenu(record("yes"), record("no"), "Sure? (y/n)"));
  }

  // What fn wrote to standard output.
  template <typename Fn>
  std::string Printed(Fn&& fn) {
    out.TakeOut();
    fn();
    return out.TakeOut();
  }

  menus::HandlerFunc record(std::string tag) {
    return [this, tag](model::State&, const std::string& key) -> model::StagePtr {
      calls.push_back(tag + ":" + key);
      return recorded;
    };
  }
  // The same for a numbered entry, which is handed its number.
  menus::NumberedChoice recordNumber(std::string tag) {
    return [this, tag](model::State&, size_t number) -> model::StagePtr {
      calls.push_back(tag + ":" + std::to_string(number));
      return recorded;
    };
  }
};

}  // namespace menus_test
