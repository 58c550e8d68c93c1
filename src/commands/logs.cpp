// logs: the request logs of one tuning suggestion.
#include <fmt/format.h>

#include "commands/event_logs.h"
#include "commands/fetch_notes.h"
#include "commands/outcome.h"
#include "commands/reports.h"
#include "commands/run.h"
#include "logs/log.h"
#include "operations/connect.h"
#include "operations/export_file.h"
#include "operations/operations.h"

namespace commands {
namespace {

// -out: the report goes to a file written as the export writes its file.
class FileOutput final : public Output {
 public:
  explicit FileOutput(operations::ExportFile& file) : file_(file) {}
  errors::Status Write(std::string_view bytes) override { return file_.Write(bytes); }
  errors::Status Flush() override { return {}; }

 private:
  operations::ExportFile& file_;
};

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
  outcome.Fail("no tuning suggestion has the ID: " + Shown(id));
  return std::nullopt;
}

errors::Status WriteAs(const EventLogs& logs, Format format, Output& out) {
  if (format == Format::json) return logs.WriteJsonArray(out);
  if (format == Format::csv) return logs.WriteCsv(out);
  return logs.WriteView(out);
}

}  // namespace

int RunLogs(const CommandLine& line, model::State& state, Streams& streams) {
  Outcome outcome(streams);
  const std::string& id = line.words.at(0);
  model::TuneEvent event;
  if (!line.asset.empty()) {
    if (auto st = operations::detail::Connect(state, "failed to get logs"); !st) {
      outcome.Fail(st.error().Plain());
      return outcome.Status();
    }
    event.ID = id;
    event.AssetId = line.asset;
  } else {
    auto found = FindEvent(state, id, outcome);
    if (!found) return outcome.Status();
    event = std::move(*found);
  }

  auto logs = EventLogs::Fetch(state, event);
  if (!logs) {
    outcome.Fail(fmt::format("cannot get the logs of tuning suggestion: {}: {}", Shown(id), logs.error().Plain()));
    return outcome.Status();
  }

  if (line.out.empty()) {
    if (auto st = WriteAs(*logs, line.format, streams.out); !st) {
      outcome.Fail("cannot write the report: " + st.error().Plain());
    }
    return outcome.Status();
  }
  operations::ExportFile file(line.out);
  errors::Status written = file.Create();
  if (written) {
    FileOutput out(file);
    written = WriteAs(*logs, line.format, out);
  }
  if (written) written = file.Close();
  if (!written) {
    outcome.Fail(written.error().Plain());
    return outcome.Status();
  }
  logs::InfoLog.Print(fmt::format("Logs of tuning event {} written to: {}", id, line.out));
  return outcome.Status();
}

}  // namespace commands
