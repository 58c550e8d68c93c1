#include <string>

#include <fmt/format.h>

#include "logs/log.h"
#include "operations/export_file.h"
#include "operations/operations.h"

namespace operations {

errors::Status SaveTuningEventLogsTo(std::string_view dir, const std::string& id, const text::CsvTable& tuningLogs) {
  const std::string csvName = std::string(dir) + "/viewLogs-" + id + ".csv";
  // The ID comes from the service; it must name one file inside the log
  // directory, never a path elsewhere or a name the system would cut short.
  if (id.find('/') != std::string::npos || id.find('\0') != std::string::npos) {
    return errors::Fail(errors::Errorf("failed creating file: {}, err: {}", csvName,
                                       "open " + csvName + ": invalid file name"));
  }

  ExportFile file(csvName);
  if (auto st = file.Create(); !st) return st;
  std::string buffer;
  text::WriteCsv(tuningLogs, buffer);
  if (auto st = file.Write(buffer); !st) return st;
  if (auto st = file.Close(); !st) return st;

  fmt::print("Logs saved to: {}\n", csvName);
  fmt::print("\n===================================\n");
  return {};
}

errors::Status SaveTuningEventLogs(const std::string& id, const text::CsvTable& tuningLogs) {
  return SaveTuningEventLogsTo(logs::kLogDirectory, id, tuningLogs);
}

}  // namespace operations
