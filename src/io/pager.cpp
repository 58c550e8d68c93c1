#include "io/pager.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include <fmt/format.h>

extern char** environ;

namespace io {

namespace {

constexpr int kHeldSignals[] = {SIGPIPE, SIGINT, SIGQUIT};

// The actions of kHeldSignals, set to "ignore" while the object lives.
class IgnoredSignals {
 public:
  IgnoredSignals() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    for (size_t i = 0; i < std::size(kHeldSignals); ++i) ::sigaction(kHeldSignals[i], &ignore, &saved_[i]);
  }
  ~IgnoredSignals() {
    for (size_t i = 0; i < std::size(kHeldSignals); ++i) ::sigaction(kHeldSignals[i], &saved_[i], nullptr);
  }
  IgnoredSignals(const IgnoredSignals&) = delete;
  IgnoredSignals& operator=(const IgnoredSignals&) = delete;

 private:
  struct sigaction saved_[std::size(kHeldSignals)] {};
};

// Reads until every holder of the pipe's other end has closed it.
void awaitEnd(int fd) {
  char sink[64];
  for (;;) {
    const ssize_t n = ::read(fd, sink, sizeof sink);
    if (n == 0 || (n < 0 && errno != EINTR)) return;
  }
}

class ShellPagerInput final : public ports::PagerInput {
 public:
  ShellPagerInput(std::unique_ptr<IgnoredSignals> ignored, pid_t pid, int fd, int alive)
      : ignored_(std::move(ignored)), pid_(pid), fd_(fd), alive_(alive) {}
  ~ShellPagerInput() override { Close(); }

  bool Write(std::string_view text) override {
    while (fd_ >= 0 && !text.empty()) {
      const ssize_t n = ::write(fd_, text.data(), text.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        // EPIPE: the pager has gone. Nothing more is sent.
        ::close(fd_);
        fd_ = -1;
        return false;
      }
      text.remove_prefix(static_cast<size_t>(n));
    }
    return fd_ >= 0;
  }

  int Close() override {
    if (fd_ >= 0) {
      ::close(fd_);
      fd_ = -1;
    }
    if (pid_ > 0) {
      int status = 0;
      pid_t done;
      while ((done = ::waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {
      }
      pid_ = -1;
      status_ = done > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // The shell may end before the pager it started: a compound $PAGER keeps
    // a shell between us and the pager, and the quit key ends that shell
    // while the pager, which handles the key, goes on. The terminal is the
    // pager's until the last process of it has gone.
    if (alive_ >= 0) {
      awaitEnd(alive_);
      ::close(alive_);
      alive_ = -1;
    }
    ignored_.reset();
    return status_;
  }

 private:
  std::unique_ptr<IgnoredSignals> ignored_;
  pid_t pid_;
  int fd_;
  int alive_;  // read end of a pipe whose write end only the pager's processes hold
  int status_ = -1;
};

errors::Error failure(std::string_view op, int errnum) {
  return errors::Error::Foreign(fmt::format("{}: {}", op, errors::Reason(errnum)));
}

}  // namespace

errors::Result<std::unique_ptr<ports::PagerInput>> ShellPager::Start(std::string_view command) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return errors::Fail(failure("pipe", errno));
  // Every process of the pager inherits the write end of this pipe (as a
  // descriptor past the standard three), so its read end ends only once all
  // of them have.
  int alive[2];
  if (::pipe2(alive, O_CLOEXEC) != 0) {
    const int err = errno;
    ::close(fds[0]);
    ::close(fds[1]);
    return errors::Fail(failure("pipe", err));
  }
  const int aliveInPager = alive[1] == 3 ? 4 : 3;

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
  posix_spawn_file_actions_adddup2(&actions, alive[1], aliveInPager);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int sig : kHeldSignals) sigaddset(&defaults, sig);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  // Ignored from before the pager starts, so that a key pressed at once
  // reaches only the pager.
  auto ignored = std::make_unique<IgnoredSignals>();
  std::string shellCommand(command);
  char shell[] = "/bin/sh";
  char dashC[] = "-c";
  char* argv[] = {shell, dashC, shellCommand.data(), nullptr};
  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, shell, &actions, &attr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  ::close(fds[0]);
  ::close(alive[1]);
  if (spawned != 0) {
    ::close(fds[1]);
    ::close(alive[0]);
    return errors::Fail(failure("start the pager", spawned));
  }
  return std::unique_ptr<ports::PagerInput>(
      std::make_unique<ShellPagerInput>(std::move(ignored), pid, fds[1], alive[0]));
}

}  // namespace io
