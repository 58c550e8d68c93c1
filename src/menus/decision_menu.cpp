/*
 * Shows one suggestion above its numbered decisions and writes the chosen one into the session's
 * own record. A choice runs from the numbered entry through the handler to StoreDecision, which
 * changes the record in place and returns to the suggestion screen.
 */
#include "menus/decision_menu.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "menus/numbered_choices.h"
#include "menus/painted_event.h"
#include "model/reports.h"
#include "operations/operations.h"
#include "text/ascii.h"
#include "text/visible.h"

namespace menus {

using model::tuningDecisions;

DecisionMenu::DecisionMenu(TuningSession& session, RecordRef chosen, StageRef back)
    : chosenTuning(chosen), back(std::move(back)), session_(session) {}

DecisionMenu& NewDecisionMenu(Menu& screen, TuningSession& session, RecordRef chosen) {
  // Own comes before the entries are added because it hands the menu its owner; Self aborts
  // without one.
  auto& menu = screen.Own(std::make_unique<DecisionMenu>(session, chosen, screen.Ref()));
  // The numbered selection screen, built as every other one is, with the
  // suggestion shown on top.
  AddNumberedChoices(menu, session,
                     {"[tarn-gate/tuning/apply/" + text::Visible(chosen->ID) + "] Choose Decision:",
                      std::vector<std::string>(tuningDecisions.begin(), tuningDecisions.end()),
                      [m = &menu](model::State& s, size_t number) { return m->StoreDecision(s, number); },
                      screen.Ref()});
  return menu;
}

void DecisionMenu::Display(model::State& state) {
  state.Out->Write(ports::Stream::Out, "\n");
  state.Out->Write(ports::Stream::Out, PaintedEvent(*state.Aids, *chosenTuning));
  Menu::Display(state);
}

StagePtr DecisionMenu::StoreDecision(model::State& state, size_t number) {
  // Numbers count from 1, so 1 picks element 0. Zero or a number past the end leaves the record
  // untouched and shows this menu again.
  if (number < 1 || number > tuningDecisions.size()) return Self();
  chosenTuning->Decision = text::ToLower(tuningDecisions[number - 1]);
  if (state.Aids->Interactive()) {
    const std::string& now = chosenTuning->Decision;
    std::string_view status = "not saved yet";
    // The record already holds the new choice here, so the status describes that one. Undecided is
    // tested first and wins whatever IsPending would answer.
    if (now == operations::kUndecided) {
      status = "not sent on save";
    } else if (!session_.IsPending(chosenTuning.Index())) {
      status = "saved";
    }
    state.Out->Print("{}: {} ({})\n", text::Visible(chosenTuning->EventTitle),
                     state.Aids->Paint(ports::Mark::Decision, now), status);
  }
  return Alive(back);
}

}  // namespace menus
