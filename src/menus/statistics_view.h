// "View statistics" of the main menu.
#pragma once

#include "errors/error.h"
#include "model/state.h"

namespace menus {

// The learning statistics of every asset, each shown with "Collecting data"
// while the service still learns and "Running" otherwise.
errors::Status StatisticsView(model::State& state);

}  // namespace menus
