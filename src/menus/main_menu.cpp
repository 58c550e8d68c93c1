#include "menus/main_menu.h"

#include "menus/views.h"

namespace menus {

Main::Main(Arena& arena) : Menu(arena, "[tarn-gate] choose option:") {}

Main* NewMainMenu(Arena& arena) {
  auto* main = arena.Make<Main>(arena);
  main->AddOption("1", "View statistics", GetOperationHandler(main, Statistics));
  main->AddOption("2", "Manage tuning suggestions for learning",
                  [main](model::State& state, const std::string& key) { return main->newTuningMenu(state, key); });
  main->AddOption("3", "View tuning decisions", GetOperationHandler(main, ViewTuningDecisions));
  main->AddQuit();
  return main;
}

}  // namespace menus
