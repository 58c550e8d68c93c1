#include "menus/views.h"

#include <fmt/format.h>

#include "model/reports.h"
#include "operations/operations.h"

namespace menus {

namespace {

constexpr std::string_view kNoAgent = "no agent was detected";
using model::kRecordSeparator;

}  // namespace

errors::Status Statistics(model::State& state) {
  if (!state.AgentIsRunning) return errors::Fail(errors::Errorf("cannot get statistics, {}", kNoAgent));
  auto stats = operations::GetStatistics(state);
  if (!stats) return errors::Fail(errors::Errorf("cannot get statistics, {}", stats.error().Detailed()));
  if (stats->empty()) {
    return errors::Fail(errors::Errorf("cannot get statistics, {}", "there is no statistics data"));
  }
  state.Out->Print("\n Statistics\n");
  for (model::Statistics& record : *stats) {
    state.Out->Print("{}", kRecordSeparator);
    record.Status = model::ShownLearningStatus(record.Status);
    state.Out->Print("{}", record.String());
  }
  return {};
}

errors::Status ViewTuningDecisions(model::State& state) {
  if (!state.AgentIsRunning) return errors::Fail(errors::Errorf("cannot get tuning, {}", kNoAgent));
  auto events = operations::GetTuningEventsDecided(state);
  if (!events) return errors::Fail(errors::Errorf("cannot get tuning, {}", events.error().Detailed()));
  if (events->empty()) return errors::Fail(errors::New("there are no tuning events decided"));
  state.Out->Print("\nLearning Events Decided\n");
  for (const model::TuneEvent& event : *events) state.Out->Print("{}{}", kRecordSeparator, event.String());
  return {};
}

}  // namespace menus
