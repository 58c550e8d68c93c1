// What a piece of test code writes to standard output.
#pragma once

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

// What fmt::print wrote to standard output while fn ran.
template <typename Fn>
std::string captureStdout(Fn&& fn) {
  testing::internal::CaptureStdout();
  fn();
  std::fflush(stdout);
  return testing::internal::GetCapturedStdout();
}
