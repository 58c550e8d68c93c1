// summary: what the request logs of one tuning suggestion hold, summed up.
#include "commands/event_logs.h"
#include "commands/outcome.h"
#include "commands/run.h"
#include "commands/summary_report.h"
#include "operations/operations.h"
#include "text/logs_summary.h"

namespace commands {

int RunSummary(const CommandLine& line, model::State& state, Streams& streams) {
  Outcome outcome(streams);
  auto event = EventToFetch(line, state, outcome);
  if (!event) return outcome.Status();
  // Summed up as the logs arrive and not kept: a summary of gigabytes of
  // logs needs no disk and no second pass.
  text::LogsSummarizer summarizer;
  if (auto summed = operations::SummarizeTuningEventLogs(state, *event, summarizer); !summed) {
    outcome.Fail(LogsFailure(event->ID, summed.error()));
    return outcome.Status();
  }
  const text::LogsSummary summary = summarizer.Finish();
  outcome.Write(line.format == Format::json ? SummaryJson(*event, summary) : SummaryText(*event, summary));
  return outcome.Status();
}

}  // namespace commands
