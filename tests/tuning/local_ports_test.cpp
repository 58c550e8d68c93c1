// The loopback's ports as the forwarding sees them, on real sockets. Every
// port here is one the system handed out, so the tests cannot collide with
// anything else on the machine.
#include "tuning/local_ports.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// A socket on the loopback, closed with the object.
struct Sock {
  explicit Sock(int family = AF_INET) : fd(::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0)) {}
  ~Sock() {
    if (fd >= 0) ::close(fd);
  }
  int fd;
};

// A listener as kubectl makes one (SO_REUSEADDR) on 127.0.0.1 or ::1; port
// 0 lets the system choose. The port it got, or 0 when it could not listen.
int Listen(Sock& s, int port = 0, bool v6 = false) {
  int on = 1;
  ::setsockopt(s.fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_storage store{};
  socklen_t len;
  if (v6) {
    auto& a = reinterpret_cast<sockaddr_in6&>(store);
    a.sin6_family = AF_INET6;
    a.sin6_port = htons(static_cast<uint16_t>(port));
    a.sin6_addr = in6addr_loopback;
    len = sizeof a;
  } else {
    auto& a = reinterpret_cast<sockaddr_in&>(store);
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    len = sizeof a;
  }
  auto* addr = reinterpret_cast<sockaddr*>(&store);
  if (::bind(s.fd, addr, len) != 0 || ::listen(s.fd, 8) != 0 || ::getsockname(s.fd, addr, &len) != 0) return 0;
  return ntohs(v6 ? reinterpret_cast<sockaddr_in6&>(store).sin6_port : reinterpret_cast<sockaddr_in&>(store).sin_port);
}

tuning::LocalPorts& ports() { return tuning::SystemLocalPorts(); }

TEST(LocalPorts, AListenedPortIsBusyAndAcceptsUntilItIsClosed) {
  int port;
  {
    Sock listener;
    port = Listen(listener);
    ASSERT_GT(port, 0);
    auto free = ports().Free(port);
    ASSERT_TRUE(free) << free.error().Plain();
    EXPECT_FALSE(*free);
    EXPECT_TRUE(ports().Accepts(port));
  }
  auto free = ports().Free(port);
  ASSERT_TRUE(free) << free.error().Plain();
  EXPECT_TRUE(*free);
  EXPECT_FALSE(ports().Accepts(port));
}

// A listener on the IPv6 loopback only: a request to localhost may go there
// first, so the port is not free for the forwarding.
TEST(LocalPorts, AListenerOnTheIPv6LoopbackMakesThePortBusy) {
  Sock listener(AF_INET6);
  const int port = listener.fd >= 0 ? Listen(listener, 0, true) : 0;
  if (port == 0) GTEST_SKIP() << "no IPv6 loopback here";
  auto free = ports().Free(port);
  ASSERT_TRUE(free) << free.error().Plain();
  EXPECT_FALSE(*free);
}

// The port's last connection was closed by the side that listened, which
// leaves it in TIME_WAIT for a minute. kubectl can listen there again, so the
// port must not look busy.
TEST(LocalPorts, AConnectionLeftInTimeWaitDoesNotMakeThePortBusy) {
  int port;
  {
    Sock listener;
    port = Listen(listener);
    ASSERT_GT(port, 0);
    Sock client;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(client.fd, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    int accepted = ::accept4(listener.fd, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(accepted, 0);
    ::close(accepted);  // the listening side closes first
    char byte;
    EXPECT_EQ(::read(client.fd, &byte, 1), 0);
  }
  auto free = ports().Free(port);
  ASSERT_TRUE(free) << free.error().Plain();
  EXPECT_TRUE(*free);
}

TEST(LocalPorts, PortsOutsideTheRangeOfTcpCannotBeTried) {
  for (int64_t port : {0L, -1L, 65536L, 70000L}) {
    SCOPED_TRACE(port);
    auto free = ports().Free(port);
    ASSERT_FALSE(free);
    EXPECT_EQ(free.error().Plain(), "port " + std::to_string(port) + " is out of range");
    EXPECT_FALSE(ports().Accepts(port));
  }
}

}  // namespace
