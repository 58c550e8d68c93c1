// stats and events: reports of the assets asked for.
#include <algorithm>

#include <fmt/format.h>

#include "commands/fetch_notes.h"
#include "commands/outcome.h"
#include "commands/reports.h"
#include "commands/run.h"
#include "operations/operations.h"

namespace commands {

int RunStats(const CommandLine& line, model::State& state, Streams& streams) {
  Outcome outcome(streams);
  const auto assets = ChosenAssets(line.words, line.asset, state, outcome);
  std::vector<model::Statistics> records;
  if (!assets.empty()) {
    auto fetched = operations::FetchStatistics(state, assets);
    if (!fetched) {
      outcome.Fail("cannot get statistics: " + fetched.error().Plain());
      return outcome.Status();
    }
    NameFailures(fetched->failures, "statistics", outcome);
    records = std::move(fetched->records);
  }
  outcome.Write(line.format == Format::json ? StatisticsJson(records) : StatisticsText(records));
  return outcome.Status();
}

int RunEvents(const CommandLine& line, model::State& state, Streams& streams) {
  Outcome outcome(streams);
  const auto assets = ChosenAssets(line.words, line.asset, state, outcome);
  std::vector<model::TuneEvent> events;
  if (!assets.empty()) {
    auto fetched = operations::FetchTuningEvents(state, assets, line.decided ? "/review" : "");
    if (!fetched) {
      outcome.Fail("cannot get tuning events: " + fetched.error().Plain());
      return outcome.Status();
    }
    NameFetchProblems(*fetched, outcome);
    events = std::move(fetched->records);
  }
  const bool fetchedSome = !events.empty();
  if (!line.filter.Empty()) std::erase_if(events, [&](const model::TuneEvent& e) { return !line.filter.Matches(e); });
  if (events.empty() && outcome.Status() == kSucceeded) {
    if (fetchedSome) {
      outcome.Note(line.decided ? "no decided tuning event matches the filters"
                                : "no tuning event matches the filters");
    } else {
      outcome.Note(line.decided ? "there are no tuning events decided" : "there are no tuning events");
    }
  }
  outcome.Write(line.format == Format::json ? EventsJson(events) : EventsText(events));
  return outcome.Status();
}

}  // namespace commands
