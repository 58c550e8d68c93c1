// The decision menu of one tuning suggestion: the four decisions, numbered.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "menus/menu.h"
#include "menus/tuning_screen.h"
#include "model/reports.h"
#include "model/tuning.h"

namespace menus {

using model::tuningDecisions;

class ApplyDecisionMenu : public Menu {
 public:
  ApplyDecisionMenu(RecordRef chosen, StageRef back, const Tuning& tuning);

  // The suggestion in full, with the decision it holds now, then the entries.
  void Display(model::State& state) override;
  // Stores the decision numbered number in the record and goes back. Nothing is
  // sent: the decision reaches the service with the list's Save. At a
  // terminal it says so: "<title>: benign (not saved yet)".
  StagePtr setTuningDecision(model::State& state, size_t number);

  // The record in the tuning screen's list, never a copy.
  RecordRef chosenTuning;
  // The suggestion screen that made this menu.
  StageRef back;

 private:
  const Tuning& tuning_;  // the tuning screen of the record, alive while this menu is
};

// The decision menu of chosen (a record of tuning), owned by screen (the
// suggestion screen it goes back to); "/" asks, then leads to the main menu.
ApplyDecisionMenu& newApplyDecision(Menu& screen, RecordRef chosen, const Tuning& tuning);

}  // namespace menus
