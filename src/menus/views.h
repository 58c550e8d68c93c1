// The two read-only reports of the main menu.
#pragma once

#include "errors/error.h"
#include "model/state.h"

namespace menus {

// "View statistics": the learning statistics of every asset, each shown with
// "Collecting data" while the service still learns and "Running" otherwise.
errors::Status Statistics(model::State& state);
// "View tuning decisions": the tuning suggestions already decided, asset by
// asset.
errors::Status ViewTuningDecisions(model::State& state);

}  // namespace menus
