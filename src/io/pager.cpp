#include "io/pager.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "io/spawn.h"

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
      const pid_t done = Reap(pid_, &status);
      pid_ = -1;
      status_ = done > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // The shell may end before the pager it started: a compound $PAGER keeps
    // a shell between us and the pager, and the quit key ends that shell
    // while the pager, which handles the key, goes on. The terminal is the
    // pager's until the last process of it has gone.
    if (alive_ >= 0) {
      AwaitEnd(alive_);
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

}  // namespace

errors::Result<std::unique_ptr<ports::PagerInput>> ShellPager::Start(std::string_view command) {
  // Ignored from before the pager starts, so that a key pressed at once
  // reaches only the pager.
  auto ignored = std::make_unique<IgnoredSignals>();
  // Every process of the pager inherits the write end of the life pipe, so
  // its read end ends only once all of them have.
  auto child = SpawnShell({.command = command, .feedInput = true, .defaultSignals = kHeldSignals, .watchLife = true});
  if (!child) return errors::Fail(errors::Wrap(child.error(), "start the pager"));
  return std::unique_ptr<ports::PagerInput>(
      std::make_unique<ShellPagerInput>(std::move(ignored), child->pid, child->inFd, child->lifeFd));
}

}  // namespace io
