#include <string>

#include <fmt/format.h>

#include "logs/log.h"
#include "operations/export_file.h"
#include "operations/operations.h"
#include "text/visible.h"

namespace operations {

errors::Status SaveTuningEventLogsTo(ports::Output& out, std::string_view dir, const std::string& id,
                                    const SpooledLogs& tuningLogs) {
  const std::string csvName = std::string(dir) + "/viewLogs-" + id + ".csv";
  // The ID comes from the service: the messages show it with its control
  // bytes written visibly, the file itself carries it as it is.
  const std::string shownName = text::Visible(csvName);
  // It must name one file inside the log directory, never a path elsewhere or
  // a name the system would cut short.
  if (id.find('/') != std::string::npos || id.find('\0') != std::string::npos) {
    return errors::Fail(ExportCreateError(shownName, "invalid file name"));
  }

  ExportFile file(csvName);
  if (auto st = file.Create(); !st) return st;
  // The export file's own failures come back worded; a failure to read the
  // kept logs back is worded here.
  bool fileFailed = false;
  auto written = tuningLogs.WriteCsv([&](std::string_view piece) -> errors::Status {
    auto st = file.Write(piece);
    if (!st) fileFailed = true;
    return st;
  });
  if (!written) {
    if (fileFailed) return written;
    return errors::Fail(errors::Errorf("failed writing file: {}, err: {}", shownName, written.error().Plain()));
  }
  if (auto st = file.Close(); !st) return st;

  out.Print("Logs saved to: {}\n", shownName);
  out.Write(ports::Stream::Out, "\n===================================\n");
  return {};
}

errors::Status SaveTuningEventLogs(ports::Output& out, const std::string& id, const SpooledLogs& tuningLogs) {
  return SaveTuningEventLogsTo(out, logs::kLogDirectory, id, tuningLogs);
}

}  // namespace operations
