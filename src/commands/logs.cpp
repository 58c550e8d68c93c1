// logs: the request logs of one tuning suggestion.
#include <fmt/format.h>

#include "commands/event_logs.h"
#include "commands/outcome.h"
#include "commands/reports.h"
#include "commands/run.h"
#include "logs/log.h"
#include "operations/export_file.h"
#include "operations/operations.h"

namespace commands {
namespace {

// -out: the report goes to a file written as the export writes its file.
class FileOutput final : public Output {
 public:
  // Keeps a reference, so the file must outlive this object; creating and closing it stay with the
  // caller.
  explicit FileOutput(operations::ExportFile& file) : file_(file) {}
  errors::Status Write(std::string_view bytes) override { return file_.Write(bytes); }
  // Does nothing and reports success: RunLogs finishes the file with Close and checks that result.
  errors::Status Flush() override { return {}; }

 private:
  operations::ExportFile& file_;
};

// Any format other than json and csv gets the view as separate objects.
errors::Status WriteAs(const EventLogs& logs, Format format, Output& out) {
  if (format == Format::json) return logs.WriteView(out, text::ViewForm::kArray);
  if (format == Format::csv) return logs.WriteCsv(out);
  return logs.WriteView(out);
}

}  // namespace

// Finds the event, fetches its logs, then writes them, returning at the first step that fails. The
// file of -out is created only after the fetch has succeeded, so a failed fetch does not touch it.
int RunLogs(const CommandLine& line, model::State& state, Streams& streams) {
  Outcome outcome(streams);
  // at throws when there are no words, so the command line must hold the ID by now.
  const std::string& id = line.words.at(0);
  auto event = EventToFetch(line, state, outcome);
  if (!event) return outcome.Status();

  auto logs = EventLogs::Fetch(state, *event);
  if (!logs) {
    outcome.Fail(LogsFailure(id, logs.error()));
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
  // Each step runs only if the ones before it succeeded, so written holds the first error. A
  // failed Close counts as a failed report, and the success line below is not logged.
  if (written) written = file.Close();
  if (!written) {
    outcome.Fail(written.error().Plain());
    return outcome.Status();
  }
  logs::InfoLog.Print(fmt::format("Logs of tuning event {} written to: {}", id, line.out));
  return outcome.Status();
}

}  // namespace commands
