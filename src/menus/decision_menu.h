// The decision menu of one tuning suggestion: the four decisions, numbered.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "menus/menu.h"
#include "model/reports.h"
#include "model/tuning.h"

namespace menus {

using model::tuningDecisions;

class ApplyDecisionMenu : public Menu {
 public:
  ApplyDecisionMenu(Arena& arena, model::TuneEvent* chosen, model::MenuStage* back);

  // The suggestion in full, with the decision it holds now, then the entries.
  void Display(model::State& state) override;
  // Stores the decision numbered key in the record and goes back. Nothing is
  // sent: the decision reaches the service with the list's Save.
  model::MenuStage* setTuningDecision(model::State& state, const std::string& key);

  // The record in the tuning screen's list, never a copy.
  model::TuneEvent* chosenTuning;
  // The suggestion screen that made this menu.
  model::MenuStage* back;
};

ApplyDecisionMenu* newApplyDecision(Arena& arena, model::MenuStage* back, model::TuneEvent* chosen);

}  // namespace menus
