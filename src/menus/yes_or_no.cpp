#include "menus/yes_or_no.h"

#include <utility>

namespace menus {

std::unique_ptr<YesOrNoMenu> NewYesOrNoMenu(HandlerFunc yes, HandlerFunc no, std::string question) {
  auto menu = std::make_unique<YesOrNoMenu>(std::move(question));
  menu->AddOption("Y", "Yes", std::move(yes));
  menu->AddOption("N", "No", std::move(no));
  return menu;
}

void AddBackWithWarning(Menu& screen, StageRef back) {
  // One confirmation, made now, serves both entries for the life of the screen.
  auto& confirm = screen.Own(NewYesOrNoMenu(SimpleTransitHandler(std::move(back)),
                                            SimpleTransitHandler(screen.Ref()), std::string(kUnsavedWarning)));
  auto handler = SimpleTransitHandler(confirm.Ref());
  screen.AddOption("b", "Back", handler);
  screen.AddCommand("../", "", std::move(handler));
}

}  // namespace menus
