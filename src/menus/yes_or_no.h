// The yes/no confirmation: its question is its prompt and it shows nothing
// else, until an invalid answer brings up its Y and N lines.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "menus/menu.h"

namespace menus {

// The question of every confirmation that leaves a screen with unsaved changes.
// Kept as written, slip included: operators' scripts and recorded sessions
// match this text.
inline constexpr std::string_view kUnsavedWarning =
    "Warning: changes won't be saved Do you want to quit anyway? (y/n)";

class YesOrNoMenu : public Menu {
 public:
  using Menu::Menu;
  void Display(model::State&) override {}
};

// How many decisions leaving now would lose.
using UnsavedCount = std::function<size_t()>;

// The warning before leaving with unsaved changes (kUnsavedWarning). At a
// terminal it first says how many decisions would be lost.
class UnsavedWarning : public YesOrNoMenu {
 public:
  UnsavedWarning(std::string question, UnsavedCount unsaved)
      : YesOrNoMenu(std::move(question)), unsaved_(std::move(unsaved)) {}
  void Display(model::State& state) override;

 private:
  UnsavedCount unsaved_;
};

// Y / Yes leads through yes, N / No through no. The caller decides who owns
// it: a screen built with it (Own), or nobody but its holders (ShareStage).
std::unique_ptr<YesOrNoMenu> NewYesOrNoMenu(HandlerFunc yes, HandlerFunc no, std::string question);

// The warning kUnsavedWarning: yes leads through yes, no through no.
std::unique_ptr<YesOrNoMenu> NewUnsavedWarning(HandlerFunc yes, HandlerFunc no, UnsavedCount unsaved);

// A handler that leads to warning; at a terminal, when nothing would be lost
// (unsaved says 0), straight to ifNothing instead. Without unsaved, always to
// warning.
HandlerFunc WarnIfUnsaved(StageRef warning, StageRef ifNothing, UnsavedCount unsaved);

// "b" / "Back" and the hidden "../" on screen, both to one warning that
// screen owns: yes goes to back, no stays on screen. unsaved, when given,
// counts what leaving would lose.
void AddBackWithWarning(Menu& screen, StageRef back, UnsavedCount unsaved = {});

}  // namespace menus
