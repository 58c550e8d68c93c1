// The main menu, the first screen of every run.
#pragma once

#include <memory>

#include "menus/menu.h"

namespace menus {

class MainMenu : public Menu {
 public:
  MainMenu();
  // Entry 2: fetches the tuning suggestions and leads to a new tuning screen,
  // or reports why not and stays here.
  StagePtr OpenTuningScreen(model::State& state);
};

// A new main menu, a stage of its own: 1 statistics, 2 tuning suggestions,
// 3 decisions, Q quit.
std::shared_ptr<MainMenu> NewMainMenu();

}  // namespace menus
