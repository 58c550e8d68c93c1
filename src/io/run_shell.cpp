#include "io/run_shell.h"

#include <fmt/format.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>

#include "io/guard.h"
#include "io/spawn.h"
#include "logs/log.h"
#include "text/duration.h"
#include "text/visible.h"

namespace io {

namespace {

void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// After SIGTERM, and again after SIGKILL, a command out of time gets this
// long to go.
constexpr std::chrono::seconds kStopGrace{2};
constexpr long kEndPollMs = 20;

}  // namespace

ports::ShellResult RunShell(std::string_view command, std::chrono::milliseconds limit) {
  using Clock = std::chrono::steady_clock;
  ports::ShellResult result;
  // The command leads a group of its own, so that past its time limit all it
  // started can be ended together. Out of the terminal's group it no longer
  // gets the interrupt key with the tool; the guard ends its group should
  // the tool end first, whichever way.
  auto guard = Guard::Start();
  if (!guard) {
    result.err = guard.error();
    return result;
  }
  auto child = SpawnShell({.command = command, .captureOutput = true, .newGroup = true});
  if (!child) {
    guard->StandDown();
    result.err = child.error();
    return result;
  }
  guard->Watch(child->pid);

  // Both pipes are read as they fill: a command that writes much to one
  // stream while we wait on the other must never stall. The shell's end is
  // awaited beside them, through a descriptor of the process where the
  // system has one, else by looking now and then.
  int fds[2] = {child->outFd, child->errFd};
  std::string* sinks[2] = {&result.out, &result.errOut};
  int shellFd = static_cast<int>(::syscall(SYS_pidfd_open, child->pid, 0));
  enum class Stage { running, terminated, killed } stage = Stage::running;
  auto deadline = Clock::now() + limit;
  bool shellDone = false;
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    pollfd pfd[3];
    nfds_t n = 0;
    int which[3];
    for (int i = 0; i < 2; ++i) {
      if (fds[i] < 0) continue;
      pfd[n] = pollfd{fds[i], POLLIN, 0};
      which[n++] = i;
    }
    const bool pipesOpen = n > 0;
    if (!shellDone && shellFd >= 0) {
      pfd[n] = pollfd{shellFd, POLLIN, 0};
      which[n++] = 2;
    }
    const bool looking = !pipesOpen && !shellDone && shellFd < 0;
    const long wait = std::max<long>(0, looking ? std::min<long>(left.count(), kEndPollMs) : left.count());
    const int ready = ::poll(pfd, n, static_cast<int>(wait));
    if (ready < 0 && errno != EINTR) break;
    for (nfds_t k = 0; ready > 0 && k < n; ++k) {
      if (pfd[k].revents == 0 || which[k] == 2) continue;
      int i = which[k];
      if (!ReadSome(fds[i], *sinks[i])) closeFd(fds[i]);
    }
    if (!shellDone) shellDone = HasEnded(child->pid);
    if (shellDone && fds[0] < 0 && fds[1] < 0) break;
    if (Clock::now() < deadline) continue;
    // Out of time: the group is asked to end, then made to. Whatever holds
    // the pipes beyond that has left the group and is not waited for.
    if (stage == Stage::killed) break;
    stage = stage == Stage::running ? Stage::terminated : Stage::killed;
    ::kill(-child->pid, stage == Stage::terminated ? SIGTERM : SIGKILL);
    deadline = Clock::now() + kStopGrace;
  }
  closeFd(fds[0]);
  closeFd(fds[1]);
  closeFd(shellFd);

  // Before the shell is collected and its number, the group's, may be given
  // to another process.
  guard->StandDown();
  int status = 0;
  const pid_t got = Reap(child->pid, &status);
  if (stage != Stage::running) {
    result.err = errors::Error::Foreign(fmt::format("\"{}\" did not end within {} and was stopped",
                                                    text::Visible(command), text::DurationText(limit)));
    logs::WarnLog.Print(result.err->Plain());
    return result;
  }
  if (got < 0) {
    result.err = errors::OsError("wait", errno);
    return result;
  }
  result.err = ExitError(status);
  return result;
}

}  // namespace io
