// The tool's log as tests read it: a capture of the lines written while an
// instance lives, and the one reader of a log line's parts.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "logs/log.h"

namespace test_support {

struct LogLine {
  std::string level;    // "INFO", "WARNING", "ERROR"
  std::string message;  // after the stamp and the source place
};

// "LEVEL: yyyy/mm/dd hh:mm:ss file.cpp:NN: message"; nothing for a line of
// another shape (the second line of a message that holds a line end).
inline std::optional<LogLine> ParseLogLine(std::string_view line) {
  const size_t level = line.find(": ");
  const size_t place = line.find(".cpp:");
  const size_t colon = place == std::string_view::npos ? std::string_view::npos : line.find(": ", place);
  if (level == std::string_view::npos || colon == std::string_view::npos) return std::nullopt;
  return LogLine{std::string(line.substr(0, level)), std::string(line.substr(colon + 2))};
}

// Points the loggers at an in-memory file for the life of the object.
class LogCapture {
 public:
  LogCapture() : fd_(::memfd_create("test-log", MFD_CLOEXEC)) { logs::detail::UseDescriptor(fd_); }
  ~LogCapture() {
    logs::detail::UseDescriptor(-1);
    ::close(fd_);
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::string Text() const {
    std::string out;
    char buf[4096];
    for (off_t at = 0;;) {
      const ssize_t n = ::pread(fd_, buf, sizeof buf, at);
      if (n <= 0) break;
      out.append(buf, static_cast<size_t>(n));
      at += n;
    }
    return out;
  }

  // The messages of the lines, without level, stamp and place; a line of
  // another shape as it stands.
  std::vector<std::string> Messages() const {
    std::vector<std::string> out;
    for (const std::string& line : split(Text())) {
      const auto parsed = ParseLogLine(line);
      out.push_back(parsed ? parsed->message : line);
    }
    return out;
  }

  // "LEVEL: message" for every line of the log shape; the others left out.
  std::vector<std::string> Lines() const {
    std::vector<std::string> out;
    for (const std::string& line : split(Text())) {
      if (const auto parsed = ParseLogLine(line)) out.push_back(parsed->level + ": " + parsed->message);
    }
    return out;
  }

 private:
  // The lines of text without their line ends; no empty last line.
  static std::vector<std::string> split(const std::string& text) {
    std::vector<std::string> out;
    for (size_t start = 0; start < text.size();) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      out.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    return out;
  }

  int fd_;
};

}  // namespace test_support
