#include "commands/event_logs.h"

#include <exception>
#include <string>

#include "commands/json_array.h"
#include "operations/operations.h"

namespace commands {
namespace {

constexpr size_t kPiece = size_t{1} << 20;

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

}  // namespace

errors::Result<EventLogs> EventLogs::Fetch(model::State& state, const model::TuneEvent& event) {
  auto logs = operations::GetTuningEventLogs(state, event);
  if (!logs) return errors::Fail(logs.error());
  return EventLogs(std::move(*logs));
}

errors::Status EventLogs::WriteView(Output& out) const {
  return Guarded([&] { return logs_.WriteView([&](std::string_view piece) { return out.Write(piece); }); });
}

errors::Status EventLogs::WriteJsonArray(Output& out) const {
  ObjectsToArray array;
  std::string text;
  text.reserve(kPiece + kPiece / 2);
  array.Start(text);
  auto st = Guarded([&] {
    return logs_.WriteView([&](std::string_view piece) {
      array.Feed(piece, text);
      auto written = out.Write(text);
      text.clear();
      return written;
    });
  });
  if (!st) return st;
  array.Finish(text);
  return out.Write(text);
}

errors::Status EventLogs::WriteCsv(Output& out) const {
  return logs_.WriteCsv([&](std::string_view piece) { return out.Write(piece); });
}

}  // namespace commands
