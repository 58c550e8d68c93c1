// What a piece of test code writes to standard output.
#pragma once

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

namespace test_support {

// Standard output goes into a capture while an instance lives; Text() ends
// the capture and gives what was written (the same text when asked again).
class StdoutCapture {
 public:
  StdoutCapture() {
    std::fflush(stdout);
    testing::internal::CaptureStdout();
  }
  ~StdoutCapture() { Text(); }
  StdoutCapture(const StdoutCapture&) = delete;
  StdoutCapture& operator=(const StdoutCapture&) = delete;

  const std::string& Text() {
    if (!ended_) {
      std::fflush(stdout);
      text_ = testing::internal::GetCapturedStdout();
      ended_ = true;
    }
    return text_;
  }

 private:
  bool ended_ = false;
  std::string text_;
};

}  // namespace test_support

// What fmt::print wrote to standard output while fn ran.
template <typename Fn>
std::string captureStdout(Fn&& fn) {
  test_support::StdoutCapture capture;
  fn();
  return capture.Text();
}
