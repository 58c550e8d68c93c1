#include "menus/yes_or_no.h"

#include <utility>

namespace menus {

YesOrNoMenu* NewYesOrNoMenu(Arena& arena, HandlerFunc yes, HandlerFunc no, std::string question) {
  auto* menu = arena.Make<YesOrNoMenu>(arena, std::move(question));
  menu->AddOption("Y", "Yes", std::move(yes));
  menu->AddOption("N", "No", std::move(no));
  return menu;
}

}  // namespace menus
