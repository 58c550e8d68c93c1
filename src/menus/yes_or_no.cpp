/*
 * Builds the yes/no confirmations and the handlers that lead to them. AddBackWithWarning joins the
 * two: leaving a screen runs the handler from WarnIfUnsaved, which at a terminal asks the counter
 * at that moment and skips the warning when it says 0. Otherwise the warning opens and counts
 * again as it is displayed.
 */
#include "menus/yes_or_no.h"

#include <utility>

#include <fmt/format.h>

namespace menus {

std::unique_ptr<YesOrNoMenu> NewYesOrNoMenu(HandlerFunc yes, HandlerFunc no, std::string question) {
  auto menu = std::make_unique<YesOrNoMenu>(std::move(question));
  menu->AddOption("Y", "Yes", std::move(yes));
  menu->AddOption("N", "No", std::move(no));
  return menu;
}

std::unique_ptr<YesOrNoMenu> NewUnsavedWarning(HandlerFunc yes, HandlerFunc no, UnsavedCount unsaved) {
  std::unique_ptr<YesOrNoMenu> menu =
      std::make_unique<UnsavedWarning>(std::string(kUnsavedWarning), std::move(unsaved));
  menu->AddOption("Y", "Yes", std::move(yes));
  menu->AddOption("N", "No", std::move(no));
  return menu;
}

void UnsavedWarning::Display(model::State& state) {
  if (!unsaved_ || !state.Aids->Interactive()) return;
  // Counted at each display, so the number is current: 1 gives "1 unsaved decision", 3 gives "3
  // unsaved decisions".
  if (const size_t count = unsaved_(); count > 0) {
    state.Out->Print("{} unsaved decision{} will be lost.\n", count, count == 1 ? "" : "s");
  }
}

HandlerFunc WarnIfUnsaved(StageRef warning, StageRef ifNothing, UnsavedCount unsaved) {
  // Calling an empty std::function throws, so the handler below is built only around a real
  // counter.
  if (!unsaved) return SimpleTransitHandler(std::move(warning));
  return [warning = std::move(warning), ifNothing = std::move(ifNothing), unsaved = std::move(unsaved)](
             model::State& state, const std::string&) {
    // Piped, the warning is always asked, as scripts expect it.
    if (state.Aids->Interactive() && unsaved() == 0) return Alive(ifNothing);
    return Alive(warning);
  };
}

void AddBackWithWarning(Menu& screen, StageRef back, UnsavedCount unsaved) {
  // One confirmation, made now, serves both entries for the life of the screen.
  auto& confirm =
      screen.Own(NewUnsavedWarning(SimpleTransitHandler(back), SimpleTransitHandler(screen.Ref()), unsaved));
  // back and unsaved may be moved from only here, after the warning above has been given them.
  auto handler = WarnIfUnsaved(confirm.Ref(), std::move(back), std::move(unsaved));
  screen.AddOption("b", "Back", handler);
  screen.AddCommand("../", "", std::move(handler));
}

}  // namespace menus
