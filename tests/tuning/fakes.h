// Test doubles for the tuning connections: a shell that records every command
// line and answers from a script, and the shared captures of the log file and
// of standard output.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "errors/error.h"
#include "support/log_capture.h"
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

using test_support::LogCapture;

}  // namespace tuning_test
