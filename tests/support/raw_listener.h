// A bare listening socket on 127.0.0.1, for what no HTTP server does: never
// completing a connect, or writing whatever a test likes on a connection
// (silence, endless headers).
#pragma once

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/loopback.h"

namespace test_support {

// A bare listening socket on 127.0.0.1. Serve() answers each connection with
// a function of the connected socket; FillBacklog() instead makes the socket
// take no more connections, so a connect to it never completes.
class RawListener {
 public:
  RawListener() {
    fd_ = BindLoopback(port_);
    if (fd_ >= 0 && ::listen(fd_, 0) != 0) ADD_FAILURE() << "cannot listen on 127.0.0.1";
  }
  ~RawListener() {
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
    for (int fd : fillers_) ::close(fd);
    if (fd_ >= 0) ::close(fd_);
  }
  RawListener(const RawListener&) = delete;
  RawListener& operator=(const RawListener&) = delete;

  std::string Host() const { return "127.0.0.1:" + std::to_string(port_); }
  bool Stopping() const { return stopping_; }

  // With a backlog of 0 and nobody accepting, the kernel drops further SYNs
  // once the queue holds what it can: connects are made until one hangs.
  void FillBacklog() {
    for (int i = 0; i < 16; ++i) {
      int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
      sockaddr_in addr = LoopbackAddress(port_);
      ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
      fillers_.push_back(fd);
      pollfd p{fd, POLLOUT, 0};
      if (::poll(&p, 1, 300) == 0) return;  // this one hangs: the queue is full
    }
    ADD_FAILURE() << "the listening socket kept taking connections";
  }

  // Accepts connections one after another and hands each to serve, which
  // may write what it likes and should return once Stopping() is true.
  void Serve(std::function<void(int fd)> serve) {
    thread_ = std::thread([this, serve = std::move(serve)] {
      while (!stopping_) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0) continue;
        int conn = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (conn < 0) continue;
        serve(conn);
        ::close(conn);
      }
    });
  }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
  std::vector<int> fillers_;
};

}  // namespace test_support
