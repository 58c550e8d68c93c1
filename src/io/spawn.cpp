#include "io/spawn.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>

#include "io/guard.h"
#include "logs/log.h"
#include "text/duration.h"
#include "text/visible.h"

extern char** environ;

namespace io {

namespace {

constexpr const char* kShell = "/bin/sh";

errors::Error osFailure(std::string_view op, int errnum) {
  return errors::Error::Foreign(fmt::format("{}: {}", op, errors::Reason(errnum)));
}

void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// After SIGTERM, and again after SIGKILL, a command out of time gets this
// long to go.
constexpr std::chrono::seconds kStopGrace{2};
constexpr long kEndPollMs = 20;

// Whether the shell has ended, without collecting it.
bool shellEnded(pid_t pid) {
  siginfo_t info{};
  if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return errno != EINTR;
  return info.si_pid != 0;
}

}  // namespace

bool ReadSome(int fd, std::string& into, size_t keep) {
  char chunk[65536];
  for (;;) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    size_t room = into.size() < keep ? keep - into.size() : 0;
    into.append(chunk, std::min(room, static_cast<size_t>(n)));
    return true;
  }
}

errors::Result<Child> SpawnShell(std::string_view command, bool newGroup) {
  int outPipe[2];
  int errPipe[2];
  if (::pipe2(outPipe, O_CLOEXEC) != 0) return errors::Fail(osFailure("pipe", errno));
  if (::pipe2(errPipe, O_CLOEXEC) != 0) {
    int err = errno;
    ::close(outPipe[0]);
    ::close(outPipe[1]);
    return errors::Fail(osFailure("pipe", err));
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);

  // The shell starts with no blocked signals and with the default action for
  // SIGPIPE, whatever the libraries in this process chose for themselves, so
  // pipelines such as "... | head" end the way they do at a prompt.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (newGroup) {
    flags |= POSIX_SPAWN_SETPGROUP;
    posix_spawnattr_setpgroup(&attr, 0);
  }
  posix_spawnattr_setflags(&attr, flags);

  std::string line(command);
  char* argv[] = {const_cast<char*>(kShell), const_cast<char*>("-c"), line.data(), nullptr};
  // Whatever the menus printed must reach the terminal before the command's own output.
  std::fflush(nullptr);
  pid_t pid = -1;
  int rc = ::posix_spawn(&pid, kShell, &actions, &attr, argv, environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  ::close(outPipe[1]);
  ::close(errPipe[1]);
  if (rc != 0) {
    ::close(outPipe[0]);
    ::close(errPipe[0]);
    return errors::Fail(osFailure(fmt::format("fork/exec {}", kShell), rc));
  }
  return Child{pid, outPipe[0], errPipe[0]};
}

std::string SignalName(int sig) {
  switch (sig) {
    case SIGHUP:
      return "hangup";
    case SIGINT:
      return "interrupt";
    case SIGQUIT:
      return "quit";
    case SIGILL:
      return "illegal instruction";
    case SIGTRAP:
      return "trace/breakpoint trap";
    case SIGABRT:
      return "aborted";
    case SIGBUS:
      return "bus error";
    case SIGFPE:
      return "floating point exception";
    case SIGKILL:
      return "killed";
    case SIGUSR1:
      return "user defined signal 1";
    case SIGSEGV:
      return "segmentation fault";
    case SIGUSR2:
      return "user defined signal 2";
    case SIGPIPE:
      return "broken pipe";
    case SIGALRM:
      return "alarm clock";
    case SIGTERM:
      return "terminated";
    default:
      return fmt::format("signal {}", sig);
  }
}

std::optional<errors::Error> ExitError(int waitStatus) {
  if (WIFEXITED(waitStatus)) {
    int code = WEXITSTATUS(waitStatus);
    if (code == 0) return std::nullopt;
    return errors::Error::Foreign(fmt::format("exit status {}", code));
  }
  if (WIFSIGNALED(waitStatus)) return errors::Error::Foreign("signal: " + SignalName(WTERMSIG(waitStatus)));
  return errors::Error::Foreign(fmt::format("wait status {}", waitStatus));
}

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
  auto child = SpawnShell(command, true);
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
    if (!shellDone) shellDone = shellEnded(child->pid);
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
  pid_t got;
  do {
    got = ::waitpid(child->pid, &status, 0);
  } while (got < 0 && errno == EINTR);
  if (stage != Stage::running) {
    result.err = errors::Error::Foreign(fmt::format("\"{}\" did not end within {} and was stopped",
                                                    text::Visible(command), text::DurationText(limit)));
    logs::WarnLog.Print(result.err->Plain());
    return result;
  }
  if (got < 0) {
    result.err = osFailure("wait", errno);
    return result;
  }
  result.err = ExitError(status);
  return result;
}

}  // namespace io
