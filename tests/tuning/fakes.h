// Test doubles for the tuning connections: a shell that records every command
// line and answers from a script, and a capture of the log file.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "errors/error.h"
#include "logs/log.h"
#include "ports/shell_result.h"
#include "support/recording_output.h"
#include "tuning/shell_access.h"

namespace tuning_test {

inline ports::ShellResult Ok(std::string out, std::string errOut = "") {
  return {std::nullopt, std::move(out), std::move(errOut)};
}

inline ports::ShellResult Failed(std::string out, std::string errOut, std::string status = "exit status 1") {
  return {errors::Error::Foreign(std::move(status)), std::move(out), std::move(errOut)};
}

class FakeIO : public tuning::IO {
 public:
  using Handler = std::function<ports::ShellResult(const std::string&)>;

  ports::ShellResult ShellCmd(std::string_view command) override {
    commands.emplace_back(command);
    return onShell ? onShell(commands.back()) : Ok("");
  }
  ports::ShellResult ShellCmdBackground(std::string_view command) override {
    background.emplace_back(command);
    return onBackground ? onBackground(background.back()) : Ok("");
  }

  std::vector<std::string> commands;
  std::vector<std::string> background;
  Handler onShell;
  Handler onBackground;
};

// Points the loggers at an in-memory file for the life of the object.
class LogCapture {
 public:
  LogCapture() : fd_(::memfd_create("tuning-test-log", 0)) { logs::detail::useDescriptor(fd_); }
  ~LogCapture() {
    logs::detail::useDescriptor(-1);
    ::close(fd_);
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::string Text() const {
    std::string out;
    char buf[4096];
    for (off_t at = 0;;) {
      ssize_t n = ::pread(fd_, buf, sizeof buf, at);
      if (n <= 0) break;
      out.append(buf, static_cast<size_t>(n));
      at += n;
    }
    return out;
  }

  // The messages of the log lines, without prefix, stamp and place.
  std::vector<std::string> Messages() const {
    std::vector<std::string> out;
    std::string text = Text();
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(start, end - start);
      // "INFO: yyyy/mm/dd hh:mm:ss file.cpp:NN: message"
      size_t place = line.find(".cpp:");
      size_t colon = place == std::string::npos ? std::string::npos : line.find(": ", place + 5);
      out.push_back(colon == std::string::npos ? line : line.substr(colon + 2));
      start = end + 1;
    }
    return out;
  }

 private:
  int fd_;
};

}  // namespace tuning_test
