/*
 * Turns an asynchronous stop signal into plain function calls on a thread. The first subscription
 * runs install; after that a signal passes from onStopSignal through the pipe to relay, which
 * calls the stored wakes in order of id. A mutex guards the map, which the handler never touches.
 */
#include "io/signal_relay.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <map>
#include <mutex>
#include <thread>

namespace io {

namespace {

int g_pipe[2] = {-1, -1};
std::atomic<bool> g_seen{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

extern "C" void onStopSignal(int sig) {
  int saved = errno;
  // Set before the write, so a wake that asks StopSignalSeen gets true.
  g_seen.store(true);
  char byte = static_cast<char>(sig);
  // Non-blocking: with the pipe full a wake-up is already pending.
  [[maybe_unused]] ssize_t n = ::write(g_pipe[1], &byte, 1);
  errno = saved;
}

struct Subscribers {
  std::mutex mu;
  std::map<uint64_t, std::function<void()>> wakes;
  // Starts at 1 because 0 means failure.
  uint64_t next = 1;
};

Subscribers& subscribers() {
  // Never destroyed: the relay thread may still use it while the process ends.
  static auto* s = new Subscribers;
  return *s;
}

void relay() {
  for (;;) {
    char byte;
    ssize_t n = ::read(g_pipe[0], &byte, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    auto& s = subscribers();
    std::lock_guard lock(s.mu);
    // Runs under the lock: a wake must not call Unsubscribe (deadlock), and once Unsubscribe
    // returns, its wake is not running.
    for (auto& [id, wake] : s.wakes) wake();
  }
}

bool install() {
  if (::pipe2(g_pipe, O_CLOEXEC) != 0) return false;
  ::fcntl(g_pipe[1], F_SETFL, ::fcntl(g_pipe[1], F_GETFL) | O_NONBLOCK);
  try {
    std::thread(relay).detach();
  } catch (const std::system_error&) {
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    return false;
  }
  struct sigaction sa {};
  sa.sa_handler = onStopSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  // Last, so a handler never runs without its pipe and reader.
  for (int sig : kStopSignals) ::sigaction(sig, &sa, nullptr);
  return true;
}

}  // namespace

uint64_t SubscribeToStopSignals(std::function<void()> wake) {
  // Runs once, even with concurrent callers; a failure is remembered, not retried.
  static const bool installed = install();
  if (!installed) return 0;
  auto& s = subscribers();
  std::lock_guard lock(s.mu);
  uint64_t id = s.next++;
  s.wakes.emplace(id, std::move(wake));
  return id;
}

bool StopSignalSeen() { return g_seen.load(); }

void Unsubscribe(uint64_t id) {
  if (id == 0) return;
  auto& s = subscribers();
  std::lock_guard lock(s.mu);
  s.wakes.erase(id);
}

}  // namespace io
