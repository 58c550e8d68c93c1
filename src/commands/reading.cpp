// stats and events: reports of the assets asked for, written as each asset's
// turn comes, so that memory stays that of the assets under way.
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

// Writes each asset's records in the command's format as they come; a
// report that cannot be written stops the fetch.
template <typename Record>
class ReportWriter {
 public:
  ReportWriter(const CommandLine& line, Outcome& outcome) : json_(line.format == Format::json), outcome_(outcome) {}

  operations::RecordsTaker<Record> Taker() {
    return [this](std::vector<Record>& records) -> errors::Result<std::size_t> {
      for (const Record& r : records) {
        ++written_;
        outcome_.Write(json_ ? list_.Element(r) : Text(r));
        if (outcome_.WriteFailed()) return errors::Fail(errors::New("the report cannot be written"));
      }
      return 0;
    };
  }
  void End() {
    if (json_) outcome_.Write(list_.End());
  }
  std::size_t Written() const { return written_; }

 private:
  static std::string Text(const model::Statistics& s) { return StatisticsText(s); }
  static std::string Text(const model::TuneEvent& e) { return EventText(e); }

  bool json_;
  Outcome& outcome_;
  JsonListWriter list_;
  std::size_t written_ = 0;
};

// The result of a fetch: its failures named, or the whole of it failed
// (said once: a report that could not be written has said so already).
bool Fetched(const errors::Result<std::vector<operations::AssetFailure>>& failures, std::string_view what,
             Outcome& outcome) {
  if (!failures) {
    if (!outcome.WriteFailed()) outcome.Fail(fmt::format("cannot get {}: {}", what, failures.error().Plain()));
    return false;
  }
  NameFailures(*failures, what, outcome);
  return true;
}

}  // namespace

int RunStats(const CommandLine& line, model::State& state, Streams& streams) {
  Outcome outcome(streams);
  const auto assets = ChosenAssets(line.words, line.asset, state, outcome);
  ReportWriter<model::Statistics> report(line, outcome);
  if (!assets.empty() &&
      !Fetched(operations::StreamStatistics(state, assets, report.Taker()), "statistics", outcome)) {
    return outcome.Status();
  }
  report.End();
  return outcome.Status();
}

int RunEvents(const CommandLine& line, model::State& state, Streams& streams) {
  Outcome outcome(streams);
  const auto assets = ChosenAssets(line.words, line.asset, state, outcome);
  ReportWriter<model::TuneEvent> report(line, outcome);
  if (!assets.empty() &&
      !Fetched(operations::StreamTuningEvents(state, assets, line.decided ? "/review" : "", report.Taker()),
               "tuning events", outcome)) {
    return outcome.Status();
  }
  if (report.Written() == 0 && outcome.Status() == kSucceeded) {
    outcome.Note(line.decided ? "there are no tuning events decided" : "there are no tuning events");
  }
  report.End();
  return outcome.Status();
}

}  // namespace commands
