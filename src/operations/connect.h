// The lazy connection shared by the operations that may be the first to use
// the tuning service.
#pragma once

#include <string_view>

#include "errors/error.h"
#include "model/state.h"

namespace operations::detail {

// Asks the connection whether it is reachable and initialises it when not;
// an Init failure comes back wrapped with the operation's context.
errors::Status Connect(model::State& state, std::string_view context);

// Connect, then TriggerProcessing: the start of every fetch of results. Both
// failures come back wrapped with the operation's context.
errors::Status ConnectAndTrigger(model::State& state, std::string_view context);

}  // namespace operations::detail
