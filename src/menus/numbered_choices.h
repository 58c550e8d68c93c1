// The numbered selection screens of a tuning session: one entry per text,
// numbered from 1, then Back; the hidden "/" asks before it leaves for the
// session's main menu.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "menus/menu.h"
#include "menus/tuning_session.h"

namespace menus {

// What choosing a numbered entry does; number counts from 1. The entries are
// the screen's own, so the number is always one of them.
using NumberedChoice = std::function<StagePtr(model::State&, size_t number)>;

struct NumberedChoices {
  std::string prompt;               // the whole prompt: "[...] Choose <what>:"
  std::vector<std::string> labels;  // one entry each, numbered in this order
  NumberedChoice choose;
  StageRef back;  // where Back, and no to the "/" warning, lead
};

// Makes menu (already owned) a numbered selection screen of session. "/"
// confirms first, with a warning that menu owns and that counts the
// session's pending decisions: yes goes to the session's main menu.
void AddNumberedChoices(Menu& menu, const TuningSession& session, NumberedChoices choices);
// A new numbered selection screen owned by owner, the screen that leads to it.
Menu& NewNumberedChoices(Menu& owner, const TuningSession& session, NumberedChoices choices);

}  // namespace menus
