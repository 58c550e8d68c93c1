#include "menus/decision_menu.h"

#include <memory>
#include <vector>

#include <fmt/format.h>

#include "menus/numbered_chooser.h"
#include "menus/painted.h"
#include "operations/operations.h"
#include "text/ascii.h"
#include "text/visible.h"

namespace menus {

ApplyDecisionMenu::ApplyDecisionMenu(RecordRef chosen, StageRef back, const Tuning& tuning)
    : chosenTuning(chosen), back(std::move(back)), tuning_(tuning) {}

ApplyDecisionMenu& newApplyDecision(Menu& screen, RecordRef chosen, const Tuning& tuning) {
  auto& menu = screen.Own(std::make_unique<ApplyDecisionMenu>(chosen, screen.Ref(), tuning));
  // The numbered selection screen, built as every other one is, with the
  // suggestion shown on top.
  const std::vector<std::string> names(tuningDecisions.begin(), tuningDecisions.end());
  AddNumberedChoices(
      menu, screen.Ref(), names,
      [m = &menu](model::State& s, size_t number) { return m->setTuningDecision(s, number); },
      "[tarn-gate/tuning/apply/" + text::Visible(chosen->ID), "Decision", tuning.Home(), tuning.PendingCounter());
  return menu;
}

void ApplyDecisionMenu::Display(model::State& state) {
  state.Out->Write(ports::Stream::Out, "\n");
  state.Out->Write(ports::Stream::Out, PaintedEvent(*state.Aids, *chosenTuning));
  Menu::Display(state);
}

StagePtr ApplyDecisionMenu::setTuningDecision(model::State& state, size_t number) {
  if (number < 1 || number > tuningDecisions.size()) return Self();
  chosenTuning->Decision = text::ToLower(tuningDecisions[number - 1]);
  if (state.Aids->Interactive()) {
    const std::string& now = chosenTuning->Decision;
    std::string_view status = "not saved yet";
    if (now == operations::kUndecided) {
      status = "not sent on save";
    } else if (!tuning_.IsPending(chosenTuning.Index())) {
      status = "saved";
    }
    state.Out->Print("{}: {} ({})\n", text::Visible(chosenTuning->EventTitle),
                     state.Aids->Paint(ports::Mark::Decision, now), status);
  }
  return Alive(back);
}

}  // namespace menus
