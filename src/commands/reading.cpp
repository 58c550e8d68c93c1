// stats and events: reports of the assets asked for.
#include <fmt/format.h>

#include "commands/outcome.h"
#include "commands/reports.h"
#include "commands/run.h"
#include "operations/operations.h"

namespace commands {
namespace {

void NameFailures(const std::vector<operations::AssetFailure>& failures, std::string_view what, Outcome& outcome) {
  for (const auto& f : failures) {
    outcome.Fail(fmt::format("cannot get {} for asset: {}: {}", what, Shown(f.assetId), f.error.Plain()));
  }
}

}  // namespace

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
    NameFailures(fetched->failures, "tuning events", outcome);
    events = std::move(fetched->records);
  }
  if (events.empty() && outcome.Status() == kSucceeded) {
    outcome.Note(line.decided ? "there are no tuning events decided" : "there are no tuning events");
  }
  outcome.Write(line.format == Format::json ? EventsJson(events) : EventsText(events));
  return outcome.Status();
}

}  // namespace commands
