// Starting "/bin/sh -c command" with its output on two pipes of ours, and the
// texts that tell how a command ended.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "errors/error.h"
#include "ports/shell_result.h"

namespace io {

// A started shell: its process and the read ends of its standard output and
// standard error (close-on-exec, owned by the caller).
struct Child {
  pid_t pid = -1;
  int outFd = -1;
  int errFd = -1;
};

// Starts "/bin/sh -c command" with the tool's environment and working
// directory and standard input from the null device. With newGroup the shell
// leads a process group of its own, out of reach of the terminal's signals.
errors::Result<Child> SpawnShell(std::string_view command, bool newGroup);

// Reads what one pipe offers now (waiting only if it offers nothing yet) and
// appends it to into, keeping at most keep bytes there in all; the rest is
// read and dropped. False once the pipe has reached its end or failed.
bool ReadSome(int fd, std::string& into, size_t keep = std::string::npos);

// None for status 0, else "exit status N" or "signal: NAME".
std::optional<errors::Error> ExitError(int waitStatus);
// "killed", "terminated", ... for the usual signals, "signal N" for others.
std::string SignalName(int sig);

// How long a foreground command may run. The outside programs answer in a
// second or two; one that hangs (a cluster that does not answer, a container
// that never ends its output) must not hang the tool with it.
inline constexpr std::chrono::milliseconds kCommandTimeLimit = std::chrono::seconds(30);

// Runs the command to its end and returns what it wrote to each stream. A
// command still running after limit has its whole process group ended
// (SIGTERM, then SIGKILL), and the error names the command and the limit.
ports::ShellResult RunShell(std::string_view command, std::chrono::milliseconds limit = kCommandTimeLimit);

}  // namespace io
