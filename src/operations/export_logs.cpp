#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include <fmt/format.h>

#include "logs/log.h"
#include "operations/operations.h"
#include "text/visible.h"

namespace operations {
namespace {

// Writes all of data, resuming after short writes and interruptions.
// Returns 0 or the errno of the failure.
int WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

}  // namespace

errors::Status SaveTuningEventLogsTo(ports::Output& out, std::string_view dir, const std::string& id,
                                    const text::CsvTable& tuningLogs) {
  const std::string csvName = std::string(dir) + "/viewLogs-" + id + ".csv";
  // The ID comes from the service: the messages show the path with its
  // control bytes written visibly.
  const std::string shownName = text::Visible(csvName);
  // It must name one file inside the log directory, never a path elsewhere
  // or a name the system would cut short.
  if (id.find('/') != std::string::npos || id.find('\0') != std::string::npos) {
    return errors::Fail(errors::Errorf("failed creating file: {}, err: {}", shownName,
                                       "open " + shownName + ": invalid file name"));
  }

  const int fd = ::open(csvName.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    const int err = errno;
    return errors::Fail(
        errors::Errorf("failed creating file: {}, err: {}", shownName, errors::OsError("open", shownName, err).Plain()));
  }

  std::string buffer;
  text::WriteCsv(tuningLogs, buffer);
  if (const int err = WriteAll(fd, buffer); err != 0) {
    ::close(fd);
    return errors::Fail(
        errors::Errorf("failed writing file: {}, err: {}", shownName, errors::OsError("write", shownName, err).Plain()));
  }
  if (::close(fd) != 0) {
    const int err = errno;
    return errors::Fail(
        errors::Errorf("failed closing file: {}, err: {}", shownName, errors::OsError("close", shownName, err).Plain()));
  }

  out.Print("Logs saved to: {}\n", shownName);
  out.Write(ports::Stream::Out, "\n===================================\n");
  return {};
}

errors::Status SaveTuningEventLogs(ports::Output& out, const std::string& id, const text::CsvTable& tuningLogs) {
  return SaveTuningEventLogsTo(out, logs::kLogDirectory, id, tuningLogs);
}

}  // namespace operations
