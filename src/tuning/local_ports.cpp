#include "tuning/local_ports.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>

namespace tuning {

namespace {

// A listener whose queue is full leaves a connect hanging; the readiness
// check asks again shortly, so it does not wait long.
constexpr int kConnectPatienceMs = 250;

class Socket {
 public:
  explicit Socket(int family) : fd_(::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0)) {}
  ~Socket() {
    if (fd_ >= 0) ::close(fd_);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

sockaddr_in loopback4(uint16_t port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return addr;
}

// 0 when the port could be bound on the address, else the errno of the try.
template <typename Address>
int tryBind(int family, const Address& addr) {
  Socket sock(family);
  if (sock.fd() < 0) return errno;
  int on = 1;
  if (::setsockopt(sock.fd(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) return errno;
  if (::bind(sock.fd(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) return errno;
  return 0;
}

class SystemPorts final : public LocalPorts {
 public:
  errors::Result<bool> Free(int64_t port) override {
    if (port < 1 || port > 65535) return errors::Fail(errors::Errorf("port {} is out of range", port));
    const auto p = static_cast<uint16_t>(port);
    if (int err = tryBind(AF_INET, loopback4(p)); err != 0) {
      if (err == EADDRINUSE) return false;
      return errors::Fail(errors::Error::Foreign(fmt::format("bind 127.0.0.1:{}: {}", port, errors::Reason(err))));
    }
    // A host without an IPv6 loopback has nothing listening there; any other
    // failure on ::1 the forwarding itself shrugs off as well.
    sockaddr_in6 addr6{};
    addr6.sin6_family = AF_INET6;
    addr6.sin6_port = htons(p);
    addr6.sin6_addr = in6addr_loopback;
    return tryBind(AF_INET6, addr6) != EADDRINUSE;
  }

  bool Accepts(int64_t port) override {
    if (port < 1 || port > 65535) return false;
    Socket sock(AF_INET);
    if (sock.fd() < 0 || ::fcntl(sock.fd(), F_SETFL, O_NONBLOCK) != 0) return false;
    sockaddr_in addr = loopback4(static_cast<uint16_t>(port));
    if (::connect(sock.fd(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) return true;
    if (errno != EINPROGRESS) return false;
    pollfd pfd{sock.fd(), POLLOUT, 0};
    int ready;
    do {
      ready = ::poll(&pfd, 1, kConnectPatienceMs);
    } while (ready < 0 && errno == EINTR);
    int err = 0;
    socklen_t len = sizeof err;
    return ready == 1 && ::getsockopt(sock.fd(), SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
  }
};

}  // namespace

LocalPorts& SystemLocalPorts() {
  static SystemPorts ports;
  return ports;
}

}  // namespace tuning
