// The one place where the tool starts "/bin/sh -c command": the foreground
// commands, the background commands and the pager all start here. It sets
// the shell's standard streams, its process group and its signals, makes the
// pipes, and reports a failure as an error value (errors::OsError). Also
// the texts that tell how a command ended.
#pragma once

#include <sys/types.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "errors/error.h"

namespace io {

// How the shell is to start.
struct Launch {
  std::string_view command;
  // Standard input from a pipe of ours (Child::inFd), else from the null
  // device, so that a command never reads the operator's terminal.
  bool feedInput = false;
  // Standard output and standard error on pipes of ours (Child::outFd,
  // errFd), else the tool's own.
  bool captureOutput = false;
  // The shell leads a process group of its own, out of reach of the
  // terminal's signals.
  bool newGroup = false;
  // Signals the shell starts with at their default action, beside SIGPIPE,
  // whatever this process does with them. No signal is blocked in the shell.
  std::span<const int> defaultSignals = {};
  // A pipe whose write end the shell and everything it starts inherit (as a
  // descriptor past the standard three): Child::lifeFd reaches its end once
  // the last of them has gone.
  bool watchLife = false;
};

// A started shell. The descriptors are ours (close-on-exec, closed by the
// caller); -1 for those the launch did not ask for.
struct Child {
  pid_t pid = -1;
  int inFd = -1;    // write end of its standard input
  int outFd = -1;   // read end of its standard output
  int errFd = -1;   // read end of its standard error
  int lifeFd = -1;  // read end of the pipe its processes hold
};

// Starts the shell with the tool's environment and working directory. What
// the tool has printed so far is flushed first, so it comes before anything
// the command writes.
errors::Result<Child> SpawnShell(const Launch& launch);

// Reads what one pipe offers now (waiting only if it offers nothing yet) and
// appends it to into, keeping at most keep bytes there in all; the rest is
// read and dropped. False once the pipe has reached its end or failed.
bool ReadSome(int fd, std::string& into, size_t keep = std::string::npos);

// Reads until every holder of the pipe's other end has closed it.
void AwaitEnd(int fd);

// Whether the child has ended, leaving it to be collected.
bool HasEnded(pid_t pid);
// Collects the child, retrying when a signal interrupts the wait. Returns
// what waitpid returns.
pid_t Reap(pid_t pid, int* status = nullptr);

// None for status 0, else "exit status N" or "signal: NAME".
std::optional<errors::Error> ExitError(int waitStatus);
// "killed", "terminated", ... for the usual signals, "signal N" for others.
std::string SignalName(int sig);

}  // namespace io
