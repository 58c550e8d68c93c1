// What the operations that may be the first to use the tuning service share:
// the lazy connection, and how a fetch over every asset fails.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "errors/error.h"
#include "model/state.h"
#include "operations/operations.h"

namespace operations::detail {

// Asks the connection whether it is reachable and initialises it when not;
// an Init failure comes back wrapped with the operation's context. Fails at
// once, sending nothing, when the run is stopping (State::Stopping).
errors::Status Connect(model::State& state, std::string_view context);

// Connect, then TriggerProcessing: the start of every fetch of results. Both
// failures come back wrapped with the operation's context.
errors::Status ConnectAndTrigger(model::State& state, std::string_view context);

// When every one of total assets failed (and there was one at least), the
// fetch as a whole failed: the first asset's error, wrapped with the context,
// how many failed and which asset came first. Otherwise none.
std::optional<errors::Error> EveryAssetFailed(const std::vector<AssetFailure>& failures, size_t total,
                                              std::string_view context);

}  // namespace operations::detail
