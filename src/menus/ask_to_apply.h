// The Save of a suggestion list and of a suggestion screen: "Do you want to
// apply now? (y/n)", then the sending of the session's pending decisions.
#pragma once

#include "menus/menu.h"
#include "menus/tuning_session.h"

namespace menus {

// A new question, a stage of its own: yes sends the pending decisions of
// session (every asset that holds one), says what failed, and leads to list;
// with none pending it says so and sends nothing. No leads to ifNo. At a
// terminal the question first lists what a yes would send. It keeps list
// alive while it is asked.
StagePtr AskToApply(TuningSession& session, StageRef list, StageRef ifNo);

}  // namespace menus
