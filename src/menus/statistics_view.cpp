#include "menus/statistics_view.h"

#include <fmt/format.h>

#include "menus/report_notes.h"
#include "model/reports.h"
#include "operations/operations.h"

namespace menus {

errors::Status StatisticsView(model::State& state) {
  if (!state.AgentIsRunning) return errors::Fail(errors::Errorf("cannot get statistics, {}", kNoAgent));
  auto stats = operations::GetStatistics(state);
  if (!stats) return errors::Fail(errors::Errorf("cannot get statistics, {}", stats.error().Detailed()));
  if (stats->records.empty()) {
    return errors::Fail(NothingToShow(fmt::format("cannot get statistics, {}", "there is no statistics data"), *stats,
                                      state.tuningConfig.AssetsIds.size()));
  }
  // A report of many assets is long: at a terminal it goes through the pager.
  // The note of unread assets follows it, where it stays in sight.
  auto paged = state.Aids->Page(*state.Out, [&](ports::Page& page) -> errors::Status {
    page.Print("\n Statistics\n");
    for (model::Statistics& record : stats->records) {
      if (!page.Wanted()) break;
      page.Print("{}", model::kRecordSeparator);
      record.Status = model::ShownLearningStatus(record.Status);
      page.Print("{}", record.String());
    }
    return {};
  });
  if (!paged) return paged;
  NoteUnread(state, *stats);
  return {};
}

}  // namespace menus
