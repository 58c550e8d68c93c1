/*
 * Fetches the decided suggestions and prints them through the pager, returning failures as a
 * status for the caller to report. An empty result counts as a failure too, so its explanation
 * takes the same way out.
 */
#include "menus/decisions_view.h"

#include "menus/painted_event.h"
#include "menus/report_notes.h"
#include "model/reports.h"
#include "operations/operations.h"

namespace menus {

errors::Status DecisionsView(model::State& state) {
  if (!state.AgentIsRunning) return errors::Fail(errors::Errorf("cannot get tuning, {}", kNoAgent));
  auto events = operations::GetTuningEventsDecided(state);
  if (!events) return errors::Fail(errors::Errorf("cannot get tuning, {}", events.error().Detailed()));
  if (events->records.empty()) {
    return errors::Fail(NothingToShow("there are no tuning events decided", *events, state.tuningConfig.AssetsIds.size()));
  }
  auto paged = state.Aids->Page(*state.Out, [&](ports::Page& page) -> errors::Status {
    page.Print("\nLearning Events Decided\n");
    for (const model::TuneEvent& event : events->records) {
      if (!page.Wanted()) break;
      page.Print("{}{}", model::kRecordSeparator, PaintedEvent(*state.Aids, event));
    }
    return {};
  });
  // A failed page returns here, so the note on unread results follows only a page that succeeded.
  if (!paged) return paged;
  NoteUnread(state, *events);
  return {};
}

}  // namespace menus
