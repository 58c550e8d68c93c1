#include "menus/main_menu.h"

#include "menus/views.h"

namespace menus {

Main::Main() : Menu("[tarn-gate] choose option:") {}

std::shared_ptr<Main> NewMainMenu() {
  auto main = NewStage<Main>();
  main->AddOption("1", "View statistics", GetOperationHandler(main->Ref(), Statistics));
  main->AddOption("2", "Manage tuning suggestions for learning",
                  [m = main.get()](model::State& state, const std::string& key) { return m->newTuningMenu(state, key); });
  main->AddOption("3", "View tuning decisions", GetOperationHandler(main->Ref(), ViewTuningDecisions));
  main->AddQuit();
  return main;
}

}  // namespace menus
