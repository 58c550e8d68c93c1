// The children of a sandbox run (see sandbox.h): the outer child that makes
// the namespaces and mounts, the sandbox's PID 1 that reaps, relays signals
// and reports, and the start of the tool. They run between fork and exec in
// a process that may have threads, so they make only async-signal-safe calls
// and allocate nothing: all they read is made before the fork (Plan).
#pragma once

#include <signal.h>
#include <stddef.h>

namespace e2e::pid1 {

// SIGKILL cannot be relayed (it would end PID 1 and with it the whole
// sandbox), so it travels as SIGUSR1.
inline constexpr int kRelayedKill = SIGUSR1;

// What the children of one run read, made by the parent before the fork and
// kept alive by it until the run is over.
struct Plan {
  char* const* argv = nullptr;  // the tool (or /bin/sh -c script) and its arguments
  char* const* envp = nullptr;
  const char* cwd = nullptr;
  const char* netns = nullptr;  // a network namespace to join, or nullptr
  const char* logSrc = nullptr;  // bound over /var/log
  const char* qvSrc = nullptr;   // bound over /etc/qv
  const char* layer = nullptr;   // the tmpfs for the writable layer of /etc
  const char* upper = nullptr;
  const char* layerWork = nullptr;
  const char* overlay = nullptr;  // the overlay's mount options
  const int* holdPorts = nullptr;
  size_t holdCount = 0;
  const int* checkPorts = nullptr;
  size_t checkCount = 0;
  bool closeStdin = false;
  char* const* prepareArgv = nullptr;  // sh -c script before the tool, or nullptr
  char* const* finishArgv = nullptr;   // and after it, or nullptr
};

// The descriptors of one run: pipes for standard input, output and error,
// for PID 1's report (status) and for the reaper's PID; the terminal's two
// sides, or -1.
struct Ends {
  int in[2], out[2], err[2], status[2], reaper[2];
  int master = -1, slave = -1;
};

// The outer child: joins the network namespace, makes the mount and PID
// namespaces and the mounts, forks PID 1 and waits for it. Exits 125 when the
// sandbox could not be made (the reason on the error pipe).
[[noreturn]] void RunOuter(const Plan& plan, const Ends& ends);

// The probe's child: the namespaces and the overlay over /etc in a layer of
// its own. Exits 0 when all could be made, 1 or 2 without namespaces, 3
// without the overlay.
[[noreturn]] void TryNamespaces(const char* layer, const char* upper, const char* work, const char* overlay);

}  // namespace e2e::pid1
