// A command running in the background, as the one who started it sees it:
// whether it still runs, what it has said so far, and a way to stop it. The
// shell runner (io) makes it; the tuning room watches its port forwarding
// through it.
#pragma once

#include <memory>
#include <string>

#include "ports/shell_result.h"

namespace ports {

class BackgroundProcess {
 public:
  virtual ~BackgroundProcess() = default;
  // False once the command has ended, on its own or stopped. Asking runs
  // nothing and does not collect the command.
  virtual bool Running() = 0;
  // What it has written so far to standard output and to standard error
  // (only their beginnings are kept, see io::BackgroundCommand).
  virtual std::string Out() = 0;
  virtual std::string ErrOut() = 0;
  // Stops its whole process group and collects it, as the teardown does.
  // Does nothing once it has been stopped.
  virtual void Stop() = 0;
};

// The start of a background command: the shell result of the start (an
// error only when it could not start; the texts are empty) and, once it has
// started, the command itself.
struct BackgroundStart : ShellResult {
  std::shared_ptr<BackgroundProcess> process;
};

}  // namespace ports
