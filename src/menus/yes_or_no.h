// The yes/no confirmation: its question is its prompt and it shows nothing
// else, until an invalid answer brings up its Y and N lines.
#pragma once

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

// Y / Yes leads through yes, N / No through no. The caller decides who owns
// it: a screen built with it (Own), or nobody but its holders (ShareStage).
std::unique_ptr<YesOrNoMenu> NewYesOrNoMenu(HandlerFunc yes, HandlerFunc no, std::string question);

// "b" / "Back" and the hidden "../" on screen, both to one confirmation that
// screen owns: yes goes to back, no stays on screen.
void AddBackWithWarning(Menu& screen, StageRef back);

}  // namespace menus
