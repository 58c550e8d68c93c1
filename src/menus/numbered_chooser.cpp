#include "menus/numbered_chooser.h"

#include <fmt/format.h>

#include "menus/main_menu.h"
#include "menus/yes_or_no.h"

namespace menus {

Menu* newSetObjMenu(Arena& arena, model::MenuStage* back, const std::vector<std::string>& texts,
                    HandlerFunc choose, std::string_view promptStart, std::string_view word) {
  auto* menu = arena.Make<Menu>(arena, fmt::format("{}] Choose {}:", promptStart, word));
  for (size_t i = 0; i < texts.size(); ++i) menu->AddOption(std::to_string(i + 1), texts[i], choose);
  menu->AddBack(back);
  auto* confirm = NewYesOrNoMenu(arena, SimpleTransitHandler(NewMainMenu(arena)), SimpleTransitHandler(back),
                                 std::string(kUnsavedWarning));
  menu->AddMainMenu(confirm);
  return menu;
}

}  // namespace menus
