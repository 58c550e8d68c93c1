// The decision menu of one tuning suggestion: the four decisions, numbered.
#pragma once

#include <cstddef>

#include "menus/menu.h"
#include "menus/tuning_session.h"

namespace menus {

class DecisionMenu : public Menu {
 public:
  DecisionMenu(TuningSession& session, RecordRef chosen, StageRef back);

  // The suggestion in full, with the decision it holds now, then the entries.
  void Display(model::State& state) override;
  // Stores the decision numbered number in the record and goes back. Nothing
  // is sent: the decision reaches the service with the list's Save. At a
  // terminal it says so: "<title>: benign (not saved yet)".
  StagePtr StoreDecision(model::State& state, size_t number);

  // The record in the session, never a copy.
  RecordRef chosenTuning;
  // The suggestion screen that made this menu.
  StageRef back;

 private:
  const TuningSession& session_;
};

// The decision menu of chosen (a record of session), owned by screen (the
// suggestion screen it goes back to); "/" asks, then leads to the main menu.
DecisionMenu& NewDecisionMenu(Menu& screen, TuningSession& session, RecordRef chosen);

}  // namespace menus
