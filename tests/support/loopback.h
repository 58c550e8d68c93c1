// TCP sockets on 127.0.0.1 for the stand-ins that no HTTP server can be: a
// port that refuses, a listener that never answers.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>

namespace test_support {

// 127.0.0.1:port; port 0 leaves the choice to the kernel.
inline sockaddr_in LoopbackAddress(int port = 0) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  return addr;
}

// A TCP socket bound to a free port of 127.0.0.1, which port is set to, and
// held for as long as the socket stays open. -1, with a test failure, when
// none can be had.
inline int BindLoopback(int& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr = LoopbackAddress();
  socklen_t len = sizeof addr;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    ADD_FAILURE() << "cannot bind a port on 127.0.0.1";
    if (fd >= 0) ::close(fd);
    port = 0;
    return -1;
  }
  port = ntohs(addr.sin_port);
  return fd;
}

}  // namespace test_support
