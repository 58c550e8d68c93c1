// The start-up line for an operator at a terminal: where the tool is, what
// it talks to, and where it keeps its log.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "model/config.h"
#include "model/state.h"
#include "ports/output.h"

namespace tool {

// The tuning service as start-up found it: its address, and why it cannot be
// reached when it cannot.
struct TuningReach {
  std::string address;  // host:port; empty when not known
  std::string problem;  // one line; empty when reached, or when nothing was tried
};

// One line, without its line end, e.g.
//   Kubernetes: agent pod P in namespace N; tuning service pod T on localhost:9999 (forwarded); 4 assets;
//   log /var/log/vesk_agent/tarn-gate-tool.log
// Values that came from outside are made safe for the terminal.
std::string WhereLine(const model::Config& config, const TuningReach& tuning, size_t assets,
                      std::string_view logPath);

// At a terminal (standard error is one): reaches the tuning service now
// rather than at the first operation, so the line can say where it is or why
// it cannot be reached ("connection refused"), and writes the line to
// standard error. A service that cannot be reached is tried again by the
// first operation, as always.
void SayWhere(model::State& state, const model::Config& config, ports::Output& out);

}  // namespace tool
