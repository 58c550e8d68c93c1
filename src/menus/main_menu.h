// The main menu, the first screen of every run.
#pragma once

#include <memory>
#include <string>

#include "menus/menu.h"

namespace menus {

class Main : public Menu {
 public:
  Main();
  // Entry 2: fetches the tuning suggestions and leads to a new tuning screen,
  // or reports why not and stays here.
  StagePtr newTuningMenu(model::State& state, const std::string& key);
};

// A new main menu, a stage of its own: 1 statistics, 2 tuning suggestions,
// 3 decisions, Q quit.
std::shared_ptr<Main> NewMainMenu();

}  // namespace menus
