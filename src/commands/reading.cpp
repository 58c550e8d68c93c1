// stats and events: reports of the assets asked for, written as each asset's
// turn comes, so that memory stays that of the assets under way.
#include <functional>

#include <fmt/format.h>

#include "commands/fetch_notes.h"
#include "commands/outcome.h"
#include "commands/reports.h"
#include "commands/run.h"
#include "operations/operations.h"

namespace commands {
namespace {

// Writes each asset's records that pass shows in the command's format as
// they come; a report that cannot be written stops the fetch.
template <typename Record>
class ReportWriter {
 public:
  using Shows = std::function<bool(const Record&)>;
  ReportWriter(const CommandLine& line, Outcome& outcome, Shows shows = {})
      : json_(line.format == Format::json), outcome_(outcome), shows_(std::move(shows)) {}

  operations::RecordsTaker<Record> Taker() {
    return [this](std::vector<Record>& records) -> errors::Result<std::size_t> {
      for (const Record& r : records) {
        ++fetched_;
        if (shows_ && !shows_(r)) continue;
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
  std::size_t Fetched() const { return fetched_; }
  std::size_t Written() const { return written_; }

 private:
  static std::string Text(const model::Statistics& s) { return StatisticsText(s); }
  static std::string Text(const model::TuneEvent& e) { return EventText(e); }

  bool json_;
  Outcome& outcome_;
  Shows shows_;
  JsonListWriter list_;
  std::size_t fetched_ = 0;
  std::size_t written_ = 0;
};

// Whether a fetch came through; when the whole of it failed, that is said
// once (a report that could not be written has said so already).
template <typename Record>
bool Fetched(const errors::Result<operations::AssetsFetch<Record>>& fetched, std::string_view what,
             Outcome& outcome) {
  if (fetched) return true;
  if (!outcome.WriteFailed()) outcome.Fail(fmt::format("cannot get {}: {}", what, fetched.error().Plain()));
  return false;
}

}  // namespace

int RunStats(const CommandLine& line, model::State& state, Streams& streams) {
  Outcome outcome(streams);
  const auto assets = ChosenAssets(line.words, line.asset, state, outcome);
  ReportWriter<model::Statistics> report(line, outcome);
  if (!assets.empty()) {
    auto fetched = operations::StreamStatistics(state, assets, report.Taker());
    if (!Fetched(fetched, "statistics", outcome)) return outcome.Status();
    NameFailures(fetched->failures, "statistics", outcome);
  }
  report.End();
  return outcome.Status();
}

int RunEvents(const CommandLine& line, model::State& state, Streams& streams) {
  Outcome outcome(streams);
  const auto assets = ChosenAssets(line.words, line.asset, state, outcome);
  ReportWriter<model::TuneEvent> report(line, outcome, [&line](const model::TuneEvent& e) {
    return line.filter.Empty() || line.filter.Matches(e);
  });
  if (!assets.empty()) {
    auto fetched = operations::StreamTuningEvents(state, assets, line.decided ? "/review" : "", report.Taker());
    if (!Fetched(fetched, "tuning events", outcome)) return outcome.Status();
    NameFetchProblems(*fetched, outcome);
  }
  if (report.Written() == 0 && outcome.Status() == kSucceeded) {
    if (report.Fetched() > 0) {
      outcome.Note(line.decided ? "no decided tuning event matches the filters"
                                : "no tuning event matches the filters");
    } else {
      outcome.Note(line.decided ? "there are no tuning events decided" : "there are no tuning events");
    }
  }
  report.End();
  return outcome.Status();
}

}  // namespace commands
