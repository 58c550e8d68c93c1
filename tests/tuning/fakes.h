// Test doubles for the tuning connections: the shell fake, a background
// command to look after, and the shared captures of the log file and of
// standard output.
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
#include "support/shell_fake.h"
#include "support/shell_results.h"
#include "tuning/shell_access.h"

namespace tuning_test {

using test_support::Failed;
using test_support::Ok;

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

// The tests' shell fake; a command nothing scripted succeeds with no output.
struct FakeIO : test_support::FakeShell {
  FakeIO() { otherwise = Ok(""); }
};

using test_support::LogCapture;

}  // namespace tuning_test
