#include "io/guard.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <ctime>
#include <utility>

namespace io {

namespace {

constexpr char kStandDown = 'q';
// After SIGTERM the group gets this many steps of kStepNanos to go, then
// SIGKILL: a forwarding ends at once on SIGTERM, but its port must come free
// whatever the command does with the signal.
constexpr int kGraceSteps = 100;
constexpr long kStepNanos = 20'000'000;

// Reads exactly size bytes; false at the end of the stream or on an error.
bool readExactly(int fd, char* into, size_t size) {
  while (size > 0) {
    ssize_t n = ::read(fd, into, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    into += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

void stopGroup(pid_t group) {
  if (group <= 1 || ::kill(-group, SIGTERM) != 0) return;
  for (int step = 0; step < kGraceSteps; ++step) {
    timespec pause{0, kStepNanos};
    ::nanosleep(&pause, nullptr);
    // Members the tool left behind are collected by whoever adopted them;
    // once the last is gone the group is no more.
    if (::kill(-group, 0) != 0) return;
  }
  ::kill(-group, SIGKILL);
}

// The guard's whole life. It is a fork of a process with threads, so only
// calls that are safe after such a fork are made: no allocation, no locks.
[[noreturn]] void guard(int fd) {
  // Neither the terminal's signals nor a kill of the tool's process group
  // may end the guard before the tool.
  ::setpgid(0, 0);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  for (int sig : {SIGINT, SIGQUIT, SIGHUP, SIGTSTP, SIGTTIN, SIGTTOU, SIGPIPE}) ::sigaction(sig, &ignore, nullptr);
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  ::sigaction(SIGTERM, &standard, nullptr);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::prctl(PR_SET_NAME, "tarn-gate-guard");

  // Hold nothing of the tool's: not its terminal, not its pipes, and above
  // all not the tool's end of another guard's socket.
  if (fd < 3) fd = ::fcntl(fd, F_DUPFD, 3);
  int null = ::open("/dev/null", O_RDWR);
  for (int std = 0; std < 3; ++std) {
    if (null >= 0 && null != std) ::dup2(null, std);
  }
  ::close_range(3, static_cast<unsigned>(fd) - 1, 0);
  ::close_range(static_cast<unsigned>(fd) + 1, ~0U, 0);

  pid_t group = 0;
  if (!readExactly(fd, reinterpret_cast<char*>(&group), sizeof group)) ::_exit(0);
  char word = 0;
  if (readExactly(fd, &word, 1) && word == kStandDown) ::_exit(0);
  // The end of the stream: the tool is gone and left the group running.
  stopGroup(group);
  ::_exit(0);
}

void sendAll(int fd, const void* data, size_t size) {
  const char* at = static_cast<const char*>(data);
  while (size > 0) {
    // MSG_NOSIGNAL: a guard that is gone must not end the tool with SIGPIPE.
    ssize_t n = ::send(fd, at, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    at += n;
    size -= static_cast<size_t>(n);
  }
}

}  // namespace

errors::Result<Guard> Guard::Start() {
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
    return errors::Fail(errors::OsError("socketpair", errno));
  }
  pid_t pid = ::fork();
  if (pid < 0) {
    int err = errno;
    ::close(ends[0]);
    ::close(ends[1]);
    return errors::Fail(errors::OsError("fork", err));
  }
  if (pid == 0) {
    ::close(ends[0]);
    guard(ends[1]);
  }
  ::close(ends[1]);
  return Guard(pid, ends[0]);
}

Guard::Guard(Guard&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), fd_(std::exchange(other.fd_, -1)) {}

Guard& Guard::operator=(Guard&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    pid_ = std::exchange(other.pid_, -1);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

Guard::~Guard() {
  if (fd_ >= 0) ::close(fd_);
}

void Guard::Watch(pid_t group) {
  if (fd_ >= 0) sendAll(fd_, &group, sizeof group);
}

void Guard::StandDown() {
  if (fd_ < 0) return;
  sendAll(fd_, &kStandDown, 1);
  ::close(fd_);
  fd_ = -1;
  while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
}

}  // namespace io
