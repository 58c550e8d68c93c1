// The application's view of the terminal and the shell. It is also every
// narrower view that the other modules declare (the tuning and agent modules'
// IO), so the one adapter of the run, or a test's scripted stand-in, serves
// them all.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "agent/shell_access.h"
#include "ports/aids.h"
#include "ports/output.h"
#include "ports/run_stop.h"
#include "ports/shell_result.h"
#include "tuning/shell_access.h"

namespace tool {

class UserIO : public tuning::IO, public agent::IO {
 public:
  // Shows the prompt on standard error and returns the answer line, trimmed.
  virtual std::string GetUserInput(std::string_view prompt) = 0;
  ports::ShellResult ShellCmd(std::string_view command) override = 0;
  ports::BackgroundStart ShellCmdBackground(std::string_view command) override = 0;
  // Stops every background command and waits until they are gone.
  virtual void TearDown() = 0;
  // The output port of the run: the same terminal the prompts go to.
  virtual ports::Output& Out() = 0;
  // The aids over that port; none unless the adapter makes some.
  virtual ports::Aids& Aids() { return ports::NoAids(); }
  // Raised once standard output can no longer be written; the run then ends.
  virtual ports::RunStop& Stop() = 0;
};

// The adapter over the terminal and /bin/sh of this process.
std::unique_ptr<UserIO> NewConsoleIO();

}  // namespace tool
