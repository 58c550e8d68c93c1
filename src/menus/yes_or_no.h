// The yes/no confirmation: its question is its prompt and it shows nothing
// else, until an invalid answer brings up its Y and N lines.
#pragma once

#include <string>

#include "menus/menu.h"

namespace menus {

class YesOrNoMenu : public Menu {
 public:
  using Menu::Menu;
  void Display(model::State&) override {}
};

// Y / Yes leads through yes, N / No through no.
YesOrNoMenu* NewYesOrNoMenu(Arena& arena, HandlerFunc yes, HandlerFunc no, std::string question);

}  // namespace menus
