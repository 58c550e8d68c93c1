// The guard of one background command: a small process that stops the
// command's whole process group when the tool ends without doing so itself
// (SIGKILL, a crash, a kill from the out-of-memory killer).
//
// The tool keeps one end of a socket pair and the guard the other; no other
// process holds the tool's end (it is close-on-exec, and a later guard closes
// every descriptor it inherits). So the guard reads the end of the stream
// exactly when the tool has gone, whichever way and whichever thread started
// the command, and then sends the group SIGTERM, and SIGKILL to whatever is
// still there after a grace. A signal sent to the shell alone would not do:
// /bin/sh runs the command line as its child, and that child (kubectl) is
// what holds the forwarded port.
//
// While the tool lives, it stops the group itself (teardown, stop signals,
// fatal stops) and then tells the guard to stand down before it collects the
// shell, so the guard never signals a group number that may have been given
// to someone else.
#pragma once

#include <sys/types.h>

#include "errors/error.h"

namespace io {

class Guard {
 public:
  // Forks the guard. It has nothing to watch until Watch names the group;
  // should the tool end before that, the guard just ends.
  static errors::Result<Guard> Start();

  Guard() = default;
  Guard(Guard&& other) noexcept;
  Guard& operator=(Guard&& other) noexcept;
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;
  // Without StandDown, leaves the guard to act once the tool ends.
  ~Guard();

  // Names the process group to stop should the tool vanish.
  void Watch(pid_t group);
  // The tool has stopped the group itself: the guard ends without touching
  // it, and is collected here. Does nothing the second time.
  void StandDown();

  pid_t Pid() const { return pid_; }

 private:
  Guard(pid_t pid, int fd) : pid_(pid), fd_(fd) {}

  pid_t pid_ = -1;
  int fd_ = -1;  // the tool's end of the socket pair
};

}  // namespace io
