// "View tuning decisions" of the main menu.
#pragma once

#include "errors/error.h"
#include "model/state.h"

namespace menus {

// The tuning suggestions already decided, asset by asset.
errors::Status DecisionsView(model::State& state);

}  // namespace menus
