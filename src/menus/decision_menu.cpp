#include "menus/decision_menu.h"

#include <cctype>

#include <fmt/format.h>

#include "menus/numbered_chooser.h"

namespace menus {

ApplyDecisionMenu::ApplyDecisionMenu(Arena& arena, model::TuneEvent* chosen, model::MenuStage* back)
    : Menu(arena), chosenTuning(chosen), back(back) {}

ApplyDecisionMenu* newApplyDecision(Arena& arena, model::MenuStage* back, model::TuneEvent* chosen) {
  auto* menu = arena.Make<ApplyDecisionMenu>(arena, chosen, back);
  const std::vector<std::string> names(tuningDecisions.begin(), tuningDecisions.end());
  // The numbered selection screen is built as every other one is; this menu
  // takes over its prompt and entries and adds the suggestion on top.
  const Menu* base = newSetObjMenu(
      arena, back, names,
      [menu](model::State& s, const std::string& key) { return menu->setTuningDecision(s, key); },
      "[tarn-gate/tuning/apply/" + chosen->ID, "Decision");
  menu->SetInputMsg(base->InputMsg());
  for (const Option& entry : base->Opts()) menu->AddOption(entry.invoke, entry.name, entry.handle);
  for (const Option& entry : base->Commands()) menu->AddCommand(entry.invoke, entry.name, entry.handle);
  return menu;
}

void ApplyDecisionMenu::Display(model::State& state) {
  state.Out->Print("\n{}", chosenTuning->String());
  Menu::Display(state);
}

model::MenuStage* ApplyDecisionMenu::setTuningDecision(model::State& state, const std::string& key) {
  const int64_t number = state.InputValidator->GetIntValue(key);
  if (number < 1 || static_cast<size_t>(number) > tuningDecisions.size()) return this;
  std::string decision(tuningDecisions[static_cast<size_t>(number) - 1]);
  for (char& c : decision) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  chosenTuning->Decision = std::move(decision);
  return back;
}

}  // namespace menus
