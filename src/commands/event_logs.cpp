#include "commands/event_logs.h"

#include <exception>
#include <string>

#include <fmt/format.h>

#include "commands/fetch_notes.h"
#include "commands/reports.h"
#include "operations/connect.h"
#include "operations/operations.h"
#include "text/json.h"

namespace commands {
namespace {

// Runs write, turning the one way the conversion can throw (running out of
// memory on a huge record) into an error.
template <typename Write>
errors::Status Guarded(Write&& write) {
  try {
    return write();
  } catch (const std::exception& e) {
    return errors::Fail(errors::Errorf("Failed to pretty logs, err: {}", e.what()));
  }
}

// The suggestion with this ID among the open ones, then the decided ones.
// Assets that cannot be asked are failures, and the search goes on. Only the
// first match is kept: the others are looked at as they come and dropped.
std::optional<model::TuneEvent> FindEvent(model::State& state, const std::string& id, Outcome& outcome) {
  std::optional<model::TuneEvent> found;
  auto look = [&](std::vector<model::TuneEvent>& events) -> errors::Result<std::size_t> {
    for (model::TuneEvent& e : events) {
      if (!found && e.ID == id) found = std::move(e);
    }
    return 0;
  };
  for (std::string_view review : {"", "/review"}) {
    auto fetched = operations::StreamTuningEvents(state, state.tuningConfig.AssetsIds, review, look);
    if (!fetched) {
      outcome.Fail("cannot get tuning events: " + fetched.error().Plain());
      return std::nullopt;
    }
    NameFetchProblems(*fetched, outcome);
    if (found) return found;
  }
  outcome.Fail("no tuning suggestion has the ID: " + text::JsonEscaped(id));
  return std::nullopt;
}

}  // namespace

std::optional<model::TuneEvent> EventToFetch(const CommandLine& line, model::State& state, Outcome& outcome) {
  const std::string& id = line.words.at(0);
  if (line.asset.empty()) return FindEvent(state, id, outcome);
  if (auto st = operations::detail::Connect(state, "failed to get logs"); !st) {
    outcome.Fail(st.error().Plain());
    return std::nullopt;
  }
  model::TuneEvent event;
  event.ID = id;
  event.AssetId = line.asset;
  return event;
}

std::string LogsFailure(const std::string& id, const errors::Error& error) {
  return fmt::format("cannot get the logs of tuning suggestion: {}: {}", text::JsonEscaped(id), error.Plain());
}

errors::Result<EventLogs> EventLogs::Fetch(model::State& state, const model::TuneEvent& event) {
  auto logs = operations::GetTuningEventLogs(state, event);
  if (!logs) return errors::Fail(logs.error());
  return EventLogs(std::move(*logs));
}

errors::Status EventLogs::WriteView(Output& out, text::ViewForm form) const {
  return Guarded([&] { return logs_.WriteView([&](std::string_view piece) { return out.Write(piece); }, form); });
}

errors::Status EventLogs::WriteCsv(Output& out) const {
  return logs_.WriteCsv([&](std::string_view piece) { return out.Write(piece); });
}

}  // namespace commands
