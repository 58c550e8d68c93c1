#include "io/spawn.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <utility>

extern char** environ;

namespace io {

namespace {

constexpr const char* kShell = "/bin/sh";

// The two ends of one pipe, closed on every way out unless taken.
struct Pipe {
  Pipe() = default;
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  ~Pipe() {
    for (int fd : {read, write}) {
      if (fd >= 0) ::close(fd);
    }
  }
  errors::Status Open() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return errors::Fail(errors::OsError("pipe", errno));
    read = ends[0];
    write = ends[1];
    return {};
  }
  bool IsOpen() const { return read >= 0; }

  int read = -1;
  int write = -1;
};

int take(int& fd) { return std::exchange(fd, -1); }

// The file actions and attributes of one posix_spawn, released on every way out.
struct SpawnSettings {
  SpawnSettings() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
  }
  ~SpawnSettings() {
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
  }
  SpawnSettings(const SpawnSettings&) = delete;
  SpawnSettings& operator=(const SpawnSettings&) = delete;

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
};

}  // namespace

errors::Result<Child> SpawnShell(const Launch& launch) {
  Pipe in;
  Pipe out;
  Pipe err;
  Pipe life;
  for (auto [wanted, pipe] : {std::pair{launch.feedInput, &in}, std::pair{launch.captureOutput, &out},
                              std::pair{launch.captureOutput, &err}, std::pair{launch.watchLife, &life}}) {
    if (!wanted) continue;
    if (auto made = pipe->Open(); !made) return errors::Fail(made.error());
  }

  SpawnSettings settings;
  if (in.IsOpen()) {
    posix_spawn_file_actions_adddup2(&settings.actions, in.read, 0);
  } else {
    posix_spawn_file_actions_addopen(&settings.actions, 0, "/dev/null", O_RDONLY, 0);
  }
  if (out.IsOpen()) {
    posix_spawn_file_actions_adddup2(&settings.actions, out.write, 1);
    posix_spawn_file_actions_adddup2(&settings.actions, err.write, 2);
  }
  if (life.IsOpen()) {
    // Onto 3, or 4 when the pipe's end is 3 itself: a descriptor duplicated
    // onto itself would keep its close-on-exec flag.
    posix_spawn_file_actions_adddup2(&settings.actions, life.write, life.write == 3 ? 4 : 3);
  }

  // The shell starts with no blocked signals and with the default action for
  // SIGPIPE (and the launch's others), whatever the libraries in this process
  // chose for themselves, so pipelines such as "... | head" end the way they
  // do at a prompt.
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&settings.attr, &none);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  for (int sig : launch.defaultSignals) sigaddset(&defaults, sig);
  posix_spawnattr_setsigdefault(&settings.attr, &defaults);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (launch.newGroup) {
    flags |= POSIX_SPAWN_SETPGROUP;
    posix_spawnattr_setpgroup(&settings.attr, 0);
  }
  posix_spawnattr_setflags(&settings.attr, flags);

  std::string line(launch.command);
  char* argv[] = {const_cast<char*>(kShell), const_cast<char*>("-c"), line.data(), nullptr};
  // Whatever the tool printed must reach the terminal before the command's own output.
  std::fflush(nullptr);
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, kShell, &settings.actions, &settings.attr, argv, environ);
  if (rc != 0) return errors::Fail(errors::OsError(fmt::format("fork/exec {}", kShell), rc));
  // The shell's ends of the pipes close on the way out; ours go to the caller.
  return Child{pid, take(in.write), take(out.read), take(err.read), take(life.read)};
}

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

void AwaitEnd(int fd) {
  char sink[64];
  for (;;) {
    const ssize_t n = ::read(fd, sink, sizeof sink);
    if (n == 0 || (n < 0 && errno != EINTR)) return;
  }
}

bool HasEnded(pid_t pid) {
  siginfo_t info{};
  if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return errno != EINTR;
  return info.si_pid != 0;
}

pid_t Reap(pid_t pid, int* status) {
  pid_t got;
  do {
    got = ::waitpid(pid, status, 0);
  } while (got < 0 && errno == EINTR);
  return got;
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

}  // namespace io
