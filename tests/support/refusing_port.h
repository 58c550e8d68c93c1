// A port on 127.0.0.1 that is bound but not listening: a connection there is
// refused for as long as the object lives, and no other test can take it.
#pragma once

#include <unistd.h>

#include <string>

#include "support/loopback.h"

namespace test_support {

class RefusingPort {
 public:
  RefusingPort() {
    int port = 0;
    fd_ = BindLoopback(port);
    host_ = "127.0.0.1:" + std::to_string(port);
  }
  ~RefusingPort() {
    if (fd_ >= 0) ::close(fd_);
  }
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;
  // "127.0.0.1:PORT"
  const std::string& Host() const { return host_; }

 private:
  int fd_ = -1;
  std::string host_;
};

}  // namespace test_support
