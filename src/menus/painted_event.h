// The text forms of the records as the screens show them: at a terminal with
// colour, the severity and the decision of a suggestion are set off; else
// the text form exactly as it is.
#pragma once

#include <string>

#include "model/tuning.h"
#include "ports/aids.h"

namespace menus {

// event.String(), with the values of its Severity and Decision lines painted.
std::string PaintedEvent(const ports::Aids& aids, const model::TuneEvent& event);

}  // namespace menus
