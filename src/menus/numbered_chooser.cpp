/*
 * Builds the same kind of numbered screen from separate arguments, with home and the unsaved count
 * handed in rather than read from a session.
 */
#include "menus/numbered_chooser.h"

#include <memory>

#include <fmt/format.h>

#include "menus/yes_or_no.h"

namespace menus {

void AddNumberedChoices(Menu& menu, StageRef back, const std::vector<std::string>& texts, NumberedChoice choose,
                        std::string_view promptStart, std::string_view word, StageRef home, UnsavedCount unsaved) {
  // promptStart must leave its bracket open: "[run" and "asset" give "[run] Choose asset:".
  menu.SetInputMsg(fmt::format("{}] Choose {}:", promptStart, word));
  for (size_t number = 1; number <= texts.size(); ++number) {
    // The handler captures choose and number by value, since both are gone once this function
    // returns.
    menu.AddOption(std::to_string(number), texts[number - 1],
                   [choose, number](model::State& state, const std::string&) { return choose(state, number); });
  }
  menu.AddBack(back);
  // home and unsaved are passed unmoved because "/" needs them again below; back has its last use
  // here.
  auto& confirm =
      menu.Own(NewUnsavedWarning(SimpleTransitHandler(home), SimpleTransitHandler(std::move(back)), unsaved));
  menu.AddCommand("/", "", WarnIfUnsaved(confirm.Ref(), std::move(home), std::move(unsaved)));
}

Menu& newSetObjMenu(Menu& owner, StageRef back, const std::vector<std::string>& texts, NumberedChoice choose,
                    std::string_view promptStart, std::string_view word, StageRef home, UnsavedCount unsaved) {
  // Handed to owner before it is filled, so the returned reference is valid only while owner keeps
  // the menu.
  Menu& menu = owner.Own(std::make_unique<Menu>());
  AddNumberedChoices(menu, std::move(back), texts, std::move(choose), promptStart, word, std::move(home),
                     std::move(unsaved));
  return menu;
}

}  // namespace menus
