// What a save sends and what it sent, in words for the operator at a
// terminal.
#pragma once

#include <string>
#include <vector>

#include "model/tuning.h"
#include "ports/aids.h"

namespace menus {

// The lines shown before "Do you want to apply now? (y/n)": asset by asset,
// in the order of sending, how many decisions of which kind go out.
//   Decisions to send:
//     shop: 2 benign, 1 dismiss
// or "No decisions to send." when every suggestion is undecided.
std::string SendSummary(const ports::Aids& aids, const std::vector<model::TuneEvent>& events);

// The line after a successful save: "3 decisions sent to 2 assets".
std::string SentLine(const std::vector<model::TuneEvent>& events);

}  // namespace menus
