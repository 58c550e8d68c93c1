// A foreground command: "/bin/sh -c command" run to its end, with what it
// wrote to each stream, under a time limit.
#pragma once

#include <chrono>
#include <string_view>

#include "ports/shell_result.h"

namespace io {

// How long a foreground command may run. The outside programs answer in a
// second or two; one that hangs (a cluster that does not answer, a container
// that never ends its output) must not hang the tool with it.
inline constexpr std::chrono::milliseconds kCommandTimeLimit = std::chrono::seconds(30);

// Runs the command to its end, standard input from the null device, and
// returns what it wrote to each stream. A command still running after limit
// has its whole process group ended (SIGTERM, then SIGKILL), and the error
// names the command and the limit.
ports::ShellResult RunShell(std::string_view command, std::chrono::milliseconds limit = kCommandTimeLimit);

}  // namespace io
