// The main menu, the first screen of every run.
#pragma once

#include <string>

#include "menus/menu.h"

namespace menus {

class Main : public Menu {
 public:
  explicit Main(Arena& arena);
  // Entry 2: fetches the tuning suggestions and leads to the tuning screen, or
  // reports why not and stays here.
  model::MenuStage* newTuningMenu(model::State& state, const std::string& key);
};

// A new main menu: 1 statistics, 2 tuning suggestions, 3 decisions, Q quit.
Main* NewMainMenu(Arena& arena);

}  // namespace menus
