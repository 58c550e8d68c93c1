#include "common/relay.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <list>
#include <optional>
#include <string>
#include <vector>

namespace sim {
namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kMaxHeld = 8 << 20;
constexpr size_t kReadSize = 64 << 10;

struct Piece {
  Clock::time_point due;
  std::string bytes;  // empty: the sender's end of data
  size_t sent = 0;
};

// One way of a connection.
struct Flow {
  int from = -1;
  int to = -1;
  std::deque<Piece> held;
  size_t heldBytes = 0;
  bool reading = true;
  bool ended = false;    // the end of data has been passed on
  bool blocked = false;  // `to` took no more; wait until it is writable
};

struct Link {
  int fds[2];
  Flow flows[2];  // client to target, target to client
  bool failed = false;

  Link(int client, int target) : fds{client, target} {
    flows[0].from = flows[1].to = client;
    flows[0].to = flows[1].from = target;
  }
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;
  ~Link() {
    close(fds[0]);
    close(fds[1]);
  }
  bool Done() const { return failed || (flows[0].ended && flows[1].ended); }
};

void Prepare(int fd, bool stamped) {
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  // With a delay, the kernel says when each piece arrived, so that the hold
  // counts from there and not from when this thread got to read it.
  if (stamped) setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &one, sizeof one);
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// When the piece just read arrived, on the steady clock: from the kernel's
// stamp (wall-clock time) when the message carries one, else now.
Clock::time_point arrival(const msghdr& msg) {
  const auto now = Clock::now();
  for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(const_cast<msghdr*>(&msg), c)) {
    if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_TIMESTAMPNS) continue;
    timespec stamp{};
    std::memcpy(&stamp, CMSG_DATA(c), sizeof stamp);
    const auto since = std::chrono::system_clock::now().time_since_epoch() -
                       (std::chrono::seconds(stamp.tv_sec) + std::chrono::nanoseconds(stamp.tv_nsec));
    // A stamp from the future or long past (the wall clock was set) is not used.
    if (since < Clock::duration::zero() || since > std::chrono::seconds(1)) return now;
    return now - std::chrono::duration_cast<Clock::duration>(since);
  }
  return now;
}

// Sends what has fallen due. False when the connection broke.
bool SendDue(Flow& f, Clock::time_point now) {
  f.blocked = false;
  while (!f.held.empty() && f.held.front().due <= now) {
    Piece& p = f.held.front();
    if (p.bytes.empty()) {
      shutdown(f.to, SHUT_WR);
      f.ended = true;
    } else {
      ssize_t n = send(f.to, p.bytes.data() + p.sent, p.bytes.size() - p.sent, MSG_NOSIGNAL);
      if (n < 0) {
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
          f.blocked = true;
          return true;
        }
        return false;
      }
      p.sent += static_cast<size_t>(n);
      if (p.sent < p.bytes.size()) continue;
      f.heldBytes -= p.bytes.size();
    }
    f.held.pop_front();
  }
  return true;
}

// Takes what has arrived. False when the connection broke.
bool Take(Flow& f, std::chrono::microseconds delay, std::string& buffer) {
  iovec iov{buffer.data(), buffer.size()};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
  msghdr msg{};
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  msg.msg_control = control;
  msg.msg_controllen = sizeof control;
  ssize_t got = recvmsg(f.from, &msg, 0);
  if (got < 0) return errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK;
  const auto due = (delay > delay.zero() ? arrival(msg) : Clock::now()) + delay;
  if (got == 0) {
    f.reading = false;
    f.held.push_back({due, {}});
  } else {
    f.held.push_back({due, buffer.substr(0, static_cast<size_t>(got))});
    f.heldBytes += static_cast<size_t>(got);
  }
  return true;
}

// What the poll entry at the same index stands for.
struct Watch {
  Link* link;  // null: the listening socket
  int flow;
  short events;
};

}  // namespace

int Relay(int listener, const Dial& dial, std::chrono::microseconds delay) {
  fcntl(listener, F_SETFL, fcntl(listener, F_GETFL) | O_NONBLOCK);
  std::list<Link> links;
  std::string buffer(kReadSize, '\0');
  std::vector<pollfd> polls;
  std::vector<Watch> watches;
  while (true) {
    const auto now = Clock::now();
    std::optional<Clock::time_point> wake;
    polls.assign(1, pollfd{listener, POLLIN, 0});
    watches.assign(1, Watch{nullptr, 0, POLLIN});
    for (auto it = links.begin(); it != links.end();) {
      for (Flow& f : it->flows) {
        if (!it->failed && !SendDue(f, now)) it->failed = true;
      }
      if (it->Done()) {
        it = links.erase(it);
        continue;
      }
      for (int i = 0; i < 2; ++i) {
        Flow& f = it->flows[i];
        if (f.reading && f.heldBytes < kMaxHeld) {
          polls.push_back({f.from, POLLIN, 0});
          watches.push_back({&*it, i, POLLIN});
        }
        if (f.blocked) {
          polls.push_back({f.to, POLLOUT, 0});
          watches.push_back({&*it, i, POLLOUT});
        } else if (!f.held.empty() && (!wake || f.held.front().due < *wake)) {
          wake = f.held.front().due;
        }
      }
      ++it;
    }

    timespec wait{};
    if (wake) {
      const auto left = std::max(Clock::duration::zero(), *wake - Clock::now());
      const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
      wait.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
      wait.tv_nsec = static_cast<long>(ns % 1'000'000'000);
    }
    if (ppoll(polls.data(), polls.size(), wake ? &wait : nullptr, nullptr) < 0) {
      if (errno == EINTR) continue;
      std::fprintf(stderr, "error: poll: %s\n", std::strerror(errno));
      return 1;
    }

    for (size_t k = 0; k < polls.size(); ++k) {
      if (polls[k].revents == 0) continue;
      Watch& w = watches[k];
      if (w.link == nullptr) {
        while (true) {
          int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
          if (client < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNABORTED) break;
            std::fprintf(stderr, "error: accept: %s\n", std::strerror(errno));
            return 1;
          }
          int target = dial();
          if (target < 0) {
            close(client);
            continue;
          }
          Prepare(client, delay > delay.zero());
          Prepare(target, delay > delay.zero());
          links.emplace_back(client, target);
        }
      } else if (w.events == POLLIN && !w.link->failed) {
        if (!Take(w.link->flows[w.flow], delay, buffer)) w.link->failed = true;
      }
      // A writable side is sent to at the top of the loop.
    }
  }
}

}  // namespace sim
