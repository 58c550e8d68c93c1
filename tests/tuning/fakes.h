// Test doubles for the tuning connections: a shell that records every command
// line and answers from a script, a background command to look after, and the
// shared captures of the log file and of standard output.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "errors/error.h"
#include "support/log_capture.h"
#include "logs/log.h"
#include "ports/background.h"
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

// A background command as its starter sees it. onLook runs at every
// Running() with the number of earlier looks, so a test can let it come up
// or end after a while.
class FakeProcess : public ports::BackgroundProcess {
 public:
  bool Running() override {
    if (onLook) onLook(*this, looks);
    ++looks;
    return running;
  }
  std::string Out() override { return out; }
  std::string ErrOut() override { return errOut; }
  void Stop() override {
    ++stops;
    running = false;
  }

  bool running = true;
  std::string out;
  std::string errOut;
  int looks = 0;
  int stops = 0;
  std::function<void(FakeProcess&, int look)> onLook;
};

class FakeIO : public tuning::IO {
 public:
  using Handler = std::function<ports::ShellResult(const std::string&)>;
  using BackgroundHandler = std::function<ports::BackgroundStart(const std::string&)>;

  ports::ShellResult ShellCmd(std::string_view command) override {
    commands.emplace_back(command);
    return onShell ? onShell(commands.back()) : Ok("");
  }
  ports::BackgroundStart ShellCmdBackground(std::string_view command) override {
    background.emplace_back(command);
    return onBackground ? onBackground(background.back()) : ports::BackgroundStart{};
  }

  std::vector<std::string> commands;
  std::vector<std::string> background;
  Handler onShell;
  BackgroundHandler onBackground;
};

using test_support::LogCapture;

}  // namespace tuning_test
