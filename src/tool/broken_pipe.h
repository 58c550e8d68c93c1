// A reader that has gone makes writes fail (EPIPE) instead of ending the
// tool by SIGPIPE, so that the run stops its own way: its teardown still
// stops the port forwarding, its status is its own, and the last flush of
// the C streams as the process ends cannot kill it either. So it holds for
// the rest of the process. A handler that does nothing, unlike ignoring the
// signal, is not passed on to the programs the tool runs.
#pragma once

#include <signal.h>

namespace tool {

inline void KeepRunningOnBrokenPipe() {
  struct sigaction quiet {};
  quiet.sa_handler = [](int) {};
  ::sigemptyset(&quiet.sa_mask);
  ::sigaction(SIGPIPE, &quiet, nullptr);
}

}  // namespace tool
