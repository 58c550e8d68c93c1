// The command mode: one command run against the tuning service, for scripts.
#pragma once

#include "commands/command_line.h"
#include "commands/output.h"
#include "model/state.h"

namespace commands {

// Runs the command (not help, which needs no service) on a state whose
// connection and asset IDs are set up, and returns its exit status. The
// report is flushed before it returns.
int Run(const CommandLine& line, model::State& state, Streams& streams);

// The commands, each on its own.
int RunStats(const CommandLine& line, model::State& state, Streams& streams);
int RunEvents(const CommandLine& line, model::State& state, Streams& streams);
int RunLogs(const CommandLine& line, model::State& state, Streams& streams);
int RunSummary(const CommandLine& line, model::State& state, Streams& streams);
int RunDecide(const CommandLine& line, model::State& state, Streams& streams);

}  // namespace commands
