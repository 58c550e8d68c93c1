#include "menus/decision_menu.h"

#include <memory>
#include <vector>

#include <fmt/format.h>

#include "menus/numbered_chooser.h"
#include "text/ascii.h"
#include "text/visible.h"

namespace menus {

ApplyDecisionMenu::ApplyDecisionMenu(RecordRef chosen, StageRef back) : chosenTuning(chosen), back(std::move(back)) {}

ApplyDecisionMenu& newApplyDecision(Menu& screen, RecordRef chosen, StageRef home) {
  auto& menu = screen.Own(std::make_unique<ApplyDecisionMenu>(chosen, screen.Ref()));
  // The numbered selection screen, built as every other one is, with the
  // suggestion shown on top.
  const std::vector<std::string> names(tuningDecisions.begin(), tuningDecisions.end());
  AddNumberedChoices(
      menu, screen.Ref(), names,
      [m = &menu](model::State& s, const std::string& key) { return m->setTuningDecision(s, key); },
      "[tarn-gate/tuning/apply/" + text::Visible(chosen->ID), "Decision", std::move(home));
  return menu;
}

void ApplyDecisionMenu::Display(model::State& state) {
  state.Out->Write(ports::Stream::Out, "\n");
  state.Out->Write(ports::Stream::Out, chosenTuning->String());
  Menu::Display(state);
}

StagePtr ApplyDecisionMenu::setTuningDecision(model::State& state, const std::string& key) {
  const int64_t number = state.InputValidator->GetIntValue(key);
  if (number < 1 || static_cast<size_t>(number) > tuningDecisions.size()) return Self();
  chosenTuning->Decision = text::ToLower(tuningDecisions[static_cast<size_t>(number) - 1]);
  return Alive(back);
}

}  // namespace menus
