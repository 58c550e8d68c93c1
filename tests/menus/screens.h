// A small set of screens built the way the tool builds its own, with handlers
// that record the key they receive.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/recording_output.h"

#include "menus/main_menu.h"
#include "menus/menu.h"
#include "menus/numbered_chooser.h"
#include "menus/yes_or_no.h"
#include "model/state.h"

namespace menus_test {

struct Screens {
  menus::Arena arena;
  RecordingOutput out;
  model::State state;
  std::vector<std::string> calls;  // "tag:key" for every recording handler run

  menus::Menu* recorded = arena.Make<menus::Menu>(arena);  // where recording handlers lead
  menus::Menu* parent = arena.Make<menus::Menu>(arena);    // the stage Back goes to
  menus::Main* main = menus::NewMainMenu(arena);
  // Like the tuning screen: one entry and Back through the warning.
  menus::Menu* warned = arena.Make<menus::Menu>(arena, "[t/warn] Choose option:");
  // Like a suggestion list: one entry, Save, Back.
  menus::Menu* saver = arena.Make<menus::Menu>(arena, "[t/list] Choose option [Save]:");
  // A numbered selection whose second label is the key of Back.
  menus::Menu* numbered = nullptr;
  menus::YesOrNoMenu* confirm = nullptr;

  Screens() {
    state.Out = &out;
    warned->AddOption("1", "Show all", record("warned"));
    warned->AddBackWithWarning(parent, warned);
    saver->AddOption("1", "Choose tuning suggestion to handle", record("list"));
    saver->AddSave(record("save"));
    saver->AddBack(parent);
    numbered = menus::newSetObjMenu(arena, parent, {"alpha", "B"}, record("num"), "[t/asset", "option");
    confirm = menus::NewYesOrNoMenu(arena, record("yes"), record("no"), "Sure? (y/n)");
  }

  // What fn wrote to standard output.
  template <typename Fn>
  std::string Printed(Fn&& fn) {
    out.TakeOut();
    fn();
    return out.TakeOut();
  }

  menus::HandlerFunc record(std::string tag) {
    return [this, tag](model::State&, const std::string& key) -> model::MenuStage* {
      calls.push_back(tag + ":" + key);
      return recorded;
    };
  }
};

}  // namespace menus_test
