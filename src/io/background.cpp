#include "io/background.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <optional>

#include "io/registry.h"
#include "io/signal_relay.h"
#include "io/spawn.h"
#include "logs/log.h"

namespace io {

namespace {

// Nobody reads a background command's output; keep only its beginning so a
// chatty command (a forwarding logs every connection) cannot grow the tool.
constexpr size_t kKeep = 64 * 1024;
// A stray process that left the group keeps the pipes open; once the shell
// has ended we stop waiting for their end after this long.
constexpr auto kPipeGrace = std::chrono::seconds(2);
constexpr int kStoppingPollMs = 20;

}  // namespace

errors::Result<std::shared_ptr<BackgroundCommand>> BackgroundCommand::Start(std::string_view command) {
  int wakePipe[2];
  if (::pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    return errors::Fail(errors::Error::Foreign("pipe: " + errors::Reason(errno)));
  }
  auto child = SpawnShell(command, true);
  if (!child) {
    ::close(wakePipe[0]);
    ::close(wakePipe[1]);
    return errors::Fail(child.error());
  }
  return std::shared_ptr<BackgroundCommand>(
      new BackgroundCommand(child->pid, child->outFd, child->errFd, wakePipe[0], wakePipe[1]));
}

BackgroundCommand::BackgroundCommand(pid_t pid, int outFd, int errFd, int wakeRead, int wakeWrite)
    : pid_(pid), outFd_(outFd), errFd_(errFd), wakeRead_(wakeRead), wakeWrite_(wakeWrite) {}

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

bool BackgroundCommand::shellEnded() {
  std::lock_guard lock(mu_);
  if (reaped_) return true;
  siginfo_t info{};
  if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return errno != EINTR;
  return info.si_pid != 0;
}

void BackgroundCommand::reap() {
  std::lock_guard lock(mu_);
  if (reaped_) return;
  while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
  }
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
        signalProcessGroup(cancelled_.load());
      } else if (fd == outFd_) {
        if (!ReadSome(outFd_, out_, kKeep)) {
          ::close(outFd_);
          outFd_ = -1;
        }
      } else if (fd == errFd_) {
        if (!ReadSome(errFd_, errOut_, kKeep)) {
          ::close(errFd_);
          errFd_ = -1;
        }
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
    // The operator interrupted the tool: leave nothing of ours running and
    // end at once, without the exit line.
    StopEveryBackgroundCommand();
    std::fflush(nullptr);
    ::_exit(1);
  }
  done();
}

}  // namespace io
