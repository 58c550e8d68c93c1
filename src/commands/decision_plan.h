// The decisions a decide command was given, set against the suggestions the
// service lists: what to send, what is decided that way already, and which
// IDs it does not know.
#pragma once

#include <vector>

#include "commands/decision_input.h"
#include "model/tuning.h"

namespace commands {

struct DecisionPlan {
  // The suggestions to send, each with the decision given: the open ones
  // (in their order), then the decided ones given another decision.
  std::vector<model::TuneEvent> send;
  // Notes on decided suggestions that are left as they are: given the same
  // decision again (so a file can be applied twice), or given "undecided",
  // which is never sent.
  Tally kept;
  // The lines whose ID is in neither list, in the order given.
  std::vector<const DecisionLine*> unknown;
};

// Matches each line against the open suggestions; a line not found there is
// matched against the decided ones when they are given (decided may be
// nullptr: the lines not open are then unknown). Decisions are compared
// without regard to letter case.
DecisionPlan PlanDecisions(const std::vector<DecisionLine>& lines, const std::vector<model::TuneEvent>& open,
                           const std::vector<model::TuneEvent>* decided);

}  // namespace commands
