#include "menus/views.h"

#include <fmt/format.h>

#include "menus/painted.h"
#include "operations/operations.h"

namespace menus {

namespace {

constexpr std::string_view kNoAgent = "no agent was detected";
constexpr std::string_view kRecordSeparator = "==============\n";

// The service says "notReady" while it is still collecting; every other word,
// none included, means learning is under way.
std::string shownStatus(const std::string& status) {
  return status == "notReady" ? "Collecting data" : "Running";
}

}  // namespace

errors::Status Statistics(model::State& state) {
  if (!state.AgentIsRunning) return errors::Fail(errors::Errorf("cannot get statistics, {}", kNoAgent));
  auto stats = operations::GetStatistics(state);
  if (!stats) return errors::Fail(errors::Errorf("cannot get statistics, {}", stats.error().Detailed()));
  if (stats->empty()) {
    return errors::Fail(errors::Errorf("cannot get statistics, {}", "there is no statistics data"));
  }
  // A report of many assets is long: at a terminal it goes through the pager.
  return state.Aids->Page(*state.Out, [&](ports::Page& page) -> errors::Status {
    page.Print("\n Statistics\n");
    for (model::Statistics& record : *stats) {
      if (!page.Wanted()) break;
      page.Print("{}", kRecordSeparator);
      record.Status = shownStatus(record.Status);
      page.Print("{}", record.String());
    }
    return {};
  });
}

errors::Status ViewTuningDecisions(model::State& state) {
  if (!state.AgentIsRunning) return errors::Fail(errors::Errorf("cannot get tuning, {}", kNoAgent));
  auto events = operations::GetTuningEventsDecided(state);
  if (!events) return errors::Fail(errors::Errorf("cannot get tuning, {}", events.error().Detailed()));
  if (events->empty()) return errors::Fail(errors::New("there are no tuning events decided"));
  return state.Aids->Page(*state.Out, [&](ports::Page& page) -> errors::Status {
    page.Print("\nLearning Events Decided\n");
    for (const model::TuneEvent& event : *events) {
      if (!page.Wanted()) break;
      page.Print("{}{}", kRecordSeparator, PaintedEvent(*state.Aids, event));
    }
    return {};
  });
}

}  // namespace menus
