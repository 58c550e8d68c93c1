// A background command as its starter sees it (a forwarding, say), whose
// life a test steers.
#pragma once

#include <functional>
#include <string>

#include "ports/background.h"

namespace test_support {

// A background command as its starter sees it. onLook runs at every
// Running() with the number of earlier looks, so a test can let it come up
// or end after a while.
class FakeProcess : public ports::BackgroundProcess {
 public:
  bool Running() override {
    if (onLook) onLook(*this, looks);
    ++looks;
    return running;
  }
  std::string Out() override { return out; }
  std::string ErrOut() override { return errOut; }
  void Stop() override {
    ++stops;
    running = false;
  }

  bool running = true;
  std::string out;
  std::string errOut;
  int looks = 0;
  int stops = 0;
  std::function<void(FakeProcess&, int look)> onLook;
};

}  // namespace test_support
