// What running one command line yields: the error (none on status 0), the
// captured standard output and the captured standard error. The shell runner
// (io) makes it; the rooms that declare their own narrow view of the shell
// (tuning, agent, tool) pass it on.
#pragma once

#include <optional>
#include <string>

#include "errors/error.h"

namespace ports {

struct ShellResult {
  std::optional<errors::Error> err;
  std::string out;
  std::string errOut;
};

}  // namespace ports
