/*
 * Picks the command by its name, runs it and then flushes the report, so that the exit status also
 * tells of output that could not be written.
 */
#include "commands/run.h"

#include "commands/outcome.h"

namespace commands {

int Run(const CommandLine& line, model::State& state, Streams& streams) {
  int status = kUsage;
  if (line.command == "stats") status = RunStats(line, state, streams);
  if (line.command == "events") status = RunEvents(line, state, streams);
  if (line.command == "logs") status = RunLogs(line, state, streams);
  if (line.command == "summary") status = RunSummary(line, state, streams);
  if (line.command == "decide") status = RunDecide(line, state, streams);
  if (auto flushed = streams.out.Flush(); !flushed) {
    Outcome outcome(streams);
    outcome.Fail("cannot write the report: " + flushed.error().Plain());
    // A status the command already failed with is kept.
    if (status == kSucceeded) status = kFailed;
  }
  return status;
}

}  // namespace commands
