#include "menus/views.h"

#include <fmt/format.h>

#include "menus/painted.h"
#include "model/reports.h"
#include "operations/operations.h"

namespace menus {

namespace {

constexpr std::string_view kNoAgent = "no agent was detected";
using model::kRecordSeparator;

// The message of a view that has nothing to show; when some assets failed,
// the line that says so follows it.
template <typename Record>
errors::Error nothingToShow(std::string message, const operations::AssetsFetch<Record>& fetched, size_t total) {
  if (!fetched.failures.empty()) message += "\n" + operations::UnreadAssetsNote(fetched.failures.size(), total);
  return errors::New(std::move(message));
}

// The line after a report some of whose assets failed.
template <typename Record>
void noteUnread(model::State& state, const operations::AssetsFetch<Record>& fetched) {
  if (fetched.failures.empty()) return;
  state.Out->Print("{}\n", operations::UnreadAssetsNote(fetched.failures.size(), state.tuningConfig.AssetsIds.size()));
}

}  // namespace

errors::Status Statistics(model::State& state) {
  if (!state.AgentIsRunning) return errors::Fail(errors::Errorf("cannot get statistics, {}", kNoAgent));
  auto stats = operations::GetStatistics(state);
  if (!stats) return errors::Fail(errors::Errorf("cannot get statistics, {}", stats.error().Detailed()));
  if (stats->records.empty()) {
    return errors::Fail(nothingToShow(fmt::format("cannot get statistics, {}", "there is no statistics data"), *stats,
                                      state.tuningConfig.AssetsIds.size()));
  }
  // A report of many assets is long: at a terminal it goes through the pager.
  // The note of unread assets follows it, where it stays in sight.
  auto paged = state.Aids->Page(*state.Out, [&](ports::Page& page) -> errors::Status {
    page.Print("\n Statistics\n");
    for (model::Statistics& record : stats->records) {
      if (!page.Wanted()) break;
      page.Print("{}", kRecordSeparator);
      record.Status = model::ShownLearningStatus(record.Status);
      page.Print("{}", record.String());
    }
    return {};
  });
  if (!paged) return paged;
  noteUnread(state, *stats);
  return {};
}

errors::Status ViewTuningDecisions(model::State& state) {
  if (!state.AgentIsRunning) return errors::Fail(errors::Errorf("cannot get tuning, {}", kNoAgent));
  auto events = operations::GetTuningEventsDecided(state);
  if (!events) return errors::Fail(errors::Errorf("cannot get tuning, {}", events.error().Detailed()));
  if (events->records.empty()) {
    return errors::Fail(nothingToShow("there are no tuning events decided", *events, state.tuningConfig.AssetsIds.size()));
  }
  auto paged = state.Aids->Page(*state.Out, [&](ports::Page& page) -> errors::Status {
    page.Print("\nLearning Events Decided\n");
    for (const model::TuneEvent& event : events->records) {
      if (!page.Wanted()) break;
      page.Print("{}{}", kRecordSeparator, PaintedEvent(*state.Aids, event));
    }
    return {};
  });
  if (!paged) return paged;
  noteUnread(state, *events);
  return {};
}

}  // namespace menus
