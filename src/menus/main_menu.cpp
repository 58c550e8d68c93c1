/*
 * Builds the first menu and ties its entries to their views.
 */
#include "menus/main_menu.h"

#include "menus/decisions_view.h"
#include "menus/statistics_view.h"

namespace menus {

MainMenu::MainMenu() : Menu("[tarn-gate] choose option:") {}

std::shared_ptr<MainMenu> NewMainMenu() {
  auto main = NewStage<MainMenu>();
  main->AddOption("1", "View statistics", GetOperationHandler(main->Ref(), StatisticsView));
  // The handler is stored inside the menu, so it captures a plain pointer; a shared one would form
  // a cycle and keep the menu from being freed.
  main->AddOption("2", "Manage tuning suggestions for learning",
                  [m = main.get()](model::State& state, const std::string&) { return m->OpenTuningScreen(state); });
  main->AddOption("3", "View tuning decisions", GetOperationHandler(main->Ref(), DecisionsView));
  main->AddQuit();
  return main;
}

}  // namespace menus
