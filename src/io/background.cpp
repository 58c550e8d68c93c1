#include "io/background.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <optional>
#include <thread>

#include "io/registry.h"
#include "io/signal_relay.h"
#include "io/spawn.h"
#include "logs/log.h"

namespace io {

namespace {

// Only the beginning of a background command's output is kept, so a chatty
// command (a forwarding logs every connection) cannot grow the tool; what its
// starter looks for (that it listens, why it ended at once) comes first.
constexpr size_t kKeep = 64 * 1024;
// A stray process that left the group keeps the pipes open; once the shell
// has ended we stop waiting for their end after this long.
constexpr auto kPipeGrace = std::chrono::seconds(2);
constexpr int kStoppingPollMs = 20;
// How long a command seen ended may take to have its pipes read to their end.
constexpr auto kDrainPatience = std::chrono::milliseconds(200);

// How long the watcher that ends the tool tries to take the output streams
// from a stage thread that is stuck writing (a full pipe nobody reads).
constexpr int kHoldTries = 100;
constexpr auto kHoldPause = std::chrono::milliseconds(10);

// Whether the caller is the first watcher woken by a stop signal: that one
// alone ends the process, the others only stop their own command.
bool firstToEnd() {
  static std::atomic<bool> claimed{false};
  return !claimed.exchange(true);
}

bool tryLock(FILE* stream) {
  for (int i = 0; i < kHoldTries; ++i) {
    if (::ftrylockfile(stream) == 0) return true;
    std::this_thread::sleep_for(kHoldPause);
  }
  return false;
}

// Once the operator has stopped the tool, nothing more may reach the screen:
// the request that the stopped forwarding cuts short would be reported ("there
// are no tuning events") and the menu drawn again just before the tool ends.
// The watcher that ends the tool takes both streams for good before it stops
// any command, so the stage thread blocks at its next write. True when it
// holds both.
bool holdTerminalOutput() {
  if (!tryLock(stdout)) return false;
  if (tryLock(stderr)) return true;
  ::funlockfile(stdout);
  return false;
}

}  // namespace

errors::Result<std::shared_ptr<BackgroundCommand>> BackgroundCommand::Start(std::string_view command) {
  // The guard comes first, so that it is there from the command's first
  // moment: the tool tells it the group as soon as the shell has started.
  auto guard = Guard::Start();
  if (!guard) return errors::Fail(guard.error());
  int wakePipe[2];
  if (::pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    int err = errno;
    guard->StandDown();
    return errors::Fail(errors::OsError("pipe", err));
  }
  auto child = SpawnShell({.command = command, .captureOutput = true, .newGroup = true});
  if (!child) {
    guard->StandDown();
    ::close(wakePipe[0]);
    ::close(wakePipe[1]);
    return errors::Fail(child.error());
  }
  guard->Watch(child->pid);
  return std::shared_ptr<BackgroundCommand>(new BackgroundCommand(child->pid, child->outFd, child->errFd, wakePipe[0],
                                                                  wakePipe[1], std::move(*guard)));
}

BackgroundCommand::BackgroundCommand(pid_t pid, int outFd, int errFd, int wakeRead, int wakeWrite, Guard guard)
    : pid_(pid), outFd_(outFd), errFd_(errFd), wakeRead_(wakeRead), wakeWrite_(wakeWrite), guard_(std::move(guard)) {}

BackgroundCommand::~BackgroundCommand() {
  Join();
  for (int fd : {outFd_, errFd_, wakeRead_, wakeWrite_}) {
    if (fd >= 0) ::close(fd);
  }
}

void BackgroundCommand::Watch(std::function<void()> done) {
  std::weak_ptr<BackgroundCommand> self = weak_from_this();
  subscription_ = SubscribeToStopSignals([self] {
    if (auto cmd = self.lock()) {
      cmd->signalled_ = true;
      cmd->wake();
    }
  });
  watcher_ = std::thread([this, done = std::move(done)]() mutable { run(std::move(done)); });
}

void BackgroundCommand::Cancel() {
  cancelled_ = true;
  wake();
}

void BackgroundCommand::wake() {
  char byte = 1;
  [[maybe_unused]] ssize_t n = ::write(wakeWrite_, &byte, 1);
}

void BackgroundCommand::Join() {
  if (watcher_.joinable() && watcher_.get_id() != std::this_thread::get_id()) watcher_.join();
}

void BackgroundCommand::signalProcessGroup(bool killShell) {
  // Under the lock, and only before the shell is reaped, so that its number
  // cannot have been given to another process meanwhile.
  std::lock_guard lock(mu_);
  if (reaped_) return;
  pid_t group = ::getpgid(pid_);
  if (group > 0) ::kill(-group, SIGTERM);
  if (killShell) ::kill(pid_, SIGKILL);
}

bool BackgroundCommand::Ended() {
  if (!shellEnded()) return false;
  // What the command wrote before it ended counts as part of its end: its
  // last words (a kubectl's error) must be in Out and ErrOut once it is seen
  // ended. A process it left behind may hold the pipes open, so the wait for
  // the watcher to read them to their end is short and bounded.
  const auto until = std::chrono::steady_clock::now() + kDrainPatience;
  for (;;) {
    {
      std::lock_guard lock(outMu_);
      if (outFd_ < 0 && errFd_ < 0) return true;
    }
    if (!watcher_.joinable() || std::chrono::steady_clock::now() >= until) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

std::string BackgroundCommand::Out() {
  std::lock_guard lock(outMu_);
  return out_;
}

std::string BackgroundCommand::ErrOut() {
  std::lock_guard lock(outMu_);
  return errOut_;
}

// Takes what the pipe offers now; closes it at its end.
void BackgroundCommand::readInto(int& fd, std::string& into) {
  std::lock_guard lock(outMu_);
  if (ReadSome(fd, into, kKeep)) return;
  ::close(fd);
  fd = -1;
}

bool BackgroundCommand::shellEnded() {
  std::lock_guard lock(mu_);
  return reaped_ || HasEnded(pid_);
}

void BackgroundCommand::reap() {
  std::lock_guard lock(mu_);
  if (reaped_) return;
  // Before the shell's number (the group's number) can be given out again.
  guard_.StandDown();
  Reap(pid_);
  reaped_ = true;
}

void BackgroundCommand::StopNow() {
  signalProcessGroup(true);
  reap();
}

void BackgroundCommand::run(std::function<void()> done) {
  using Clock = std::chrono::steady_clock;
  bool woken = false;
  bool bySignal = false;
  bool ending = false;  // this watcher ends the process
  bool holding = false;
  std::optional<Clock::time_point> endedAt;
  for (;;) {
    pollfd pfd[3];
    nfds_t n = 0;
    if (outFd_ >= 0) pfd[n++] = pollfd{outFd_, POLLIN, 0};
    if (errFd_ >= 0) pfd[n++] = pollfd{errFd_, POLLIN, 0};
    if (!woken) pfd[n++] = pollfd{wakeRead_, POLLIN, 0};
    // Until woken the watcher only sleeps on its pipes; once stopping, it
    // looks now and then whether the shell has ended.
    int timeout = woken ? kStoppingPollMs : -1;
    if (n > 0 && ::poll(pfd, n, timeout) < 0 && errno != EINTR) break;
    for (nfds_t k = 0; k < n; ++k) {
      if (pfd[k].revents == 0) continue;
      int fd = pfd[k].fd;
      if (fd == wakeRead_) {
        char sink[64];
        while (::read(wakeRead_, sink, sizeof sink) > 0) {
        }
        woken = true;
        bySignal = signalled_.load();
        ending = bySignal && firstToEnd();
        if (ending) holding = holdTerminalOutput();
        signalProcessGroup(cancelled_.load());
      } else if (fd == outFd_) {
        readInto(outFd_, out_);
      } else if (fd == errFd_) {
        readInto(errFd_, errOut_);
      }
    }
    if (!woken) continue;
    if (!endedAt && shellEnded()) endedAt = Clock::now();
    if (endedAt && ((outFd_ < 0 && errFd_ < 0) || Clock::now() - *endedAt > kPipeGrace)) break;
  }
  reap();
  Unsubscribe(subscription_);
  logs::InfoLog.Print("Communication with background process is terminated");
  if (bySignal) {
    // Another watcher ends the process once every command is stopped.
    if (!ending) {
      for (;;) ::pause();
    }
    // The operator stopped the tool: leave nothing of ours running and end
    // at once, without the exit line. What was written before the signal
    // still goes out.
    StopEveryBackgroundCommand();
    if (holding) {
      std::fflush(stdout);
      std::fflush(stderr);
    }
    ::_exit(1);
  }
  done();
}

}  // namespace io
