/*
 * Fills a menu with numbered entries, Back and a hidden "/" whose confirmation the menu itself
 * owns, taking the home stage and the pending count from the session.
 */
#include "menus/numbered_choices.h"

#include <memory>
#include <utility>

#include "menus/yes_or_no.h"

namespace menus {

void AddNumberedChoices(Menu& menu, const TuningSession& session, NumberedChoices choices) {
  menu.SetInputMsg(std::move(choices.prompt));
  menu.ReserveOptions(choices.labels.size() + 1);  // the numbers and Back
  for (size_t number = 1; number <= choices.labels.size(); ++number) {
    // Keys start at 1 but labels at 0, so key "3" shows labels[2]; each handler keeps its own copy
    // of choose.
    menu.AddOption(std::to_string(number), std::move(choices.labels[number - 1]),
                   [choose = choices.choose, number](model::State& state, const std::string&) {
                     return choose(state, number);
                   });
  }
  menu.AddBack(choices.back);
  const UnsavedCount unsaved = session.PendingCounter();
  // Last use of choices.back, so it may be moved only here, after AddBack.
  auto& confirm = menu.Own(
      NewUnsavedWarning(SimpleTransitHandler(session.Home()), SimpleTransitHandler(std::move(choices.back)), unsaved));
  menu.AddCommand("/", "", WarnIfUnsaved(confirm.Ref(), session.Home(), unsaved));
}

Menu& NewNumberedChoices(Menu& owner, const TuningSession& session, NumberedChoices choices) {
  Menu& menu = owner.Own(std::make_unique<Menu>());
  AddNumberedChoices(menu, session, std::move(choices));
  return menu;
}

}  // namespace menus
