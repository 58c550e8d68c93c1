// The real pager seam: "/bin/sh -c command" reading a pipe of ours. A pager
// that quits early must not end the tool, nor may the interrupt key while a
// pager runs; both signals come back as they were afterwards.
#include "io/pager.h"

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "support/files.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

sighandler_t handlerOf(int sig) {
  struct sigaction now {};
  ::sigaction(sig, nullptr, &now);
  return now.sa_handler;
}

TEST(ShellPager, ThePagerReadsEverythingWritten) {
  test_support::TempFolder dir("tg-pager");
  io::ShellPager launcher;
  auto pager = launcher.Start("cat > '" + (dir / "paged") + "'");
  ASSERT_TRUE(pager.has_value()) << pager.error().Plain();
  EXPECT_TRUE((*pager)->Write("first\n"));
  EXPECT_TRUE((*pager)->Write(std::string(200000, 'x')));
  EXPECT_EQ((*pager)->Close(), 0);
  EXPECT_EQ(test_support::ReadFile(dir / "paged"), "first\n" + std::string(200000, 'x'));
}

TEST(ShellPager, APagerThatQuitsEarlyIsNoFailureAndSignalsComeBack) {
  const sighandler_t pipeBefore = handlerOf(SIGPIPE);
  const sighandler_t intBefore = handlerOf(SIGINT);
  io::ShellPager launcher;
  auto pager = launcher.Start("head -c 10 >/dev/null");
  ASSERT_TRUE(pager.has_value());
  // More than any pipe holds: the writes meet the closed pipe, which would
  // end this process with SIGPIPE were it not ignored.
  const std::string piece(1 << 16, 'y');
  bool taken = true;
  for (int i = 0; i < 64 && taken; ++i) taken = (*pager)->Write(piece);
  EXPECT_FALSE(taken);
  EXPECT_FALSE((*pager)->Write("more"));  // nothing more is taken
  EXPECT_EQ((*pager)->Close(), 0);
  EXPECT_EQ(handlerOf(SIGPIPE), pipeBefore);
  EXPECT_EQ(handlerOf(SIGINT), intBefore);
}

TEST(ShellPager, TheInterruptKeyBelongsToThePagerWhileItRuns) {
  test_support::TempFolder dir("tg-pager");
  io::ShellPager launcher;
  // The pager itself starts with the default actions: its keys work as usual.
  auto pager = launcher.Start("grep SigIgn /proc/$$/status > '" + (dir / "ignored") +
                              "'; cat >/dev/null");
  ASSERT_TRUE(pager.has_value());
  EXPECT_EQ(handlerOf(SIGINT), SIG_IGN);
  EXPECT_EQ(handlerOf(SIGQUIT), SIG_IGN);
  ::raise(SIGINT);  // were it not ignored, this test program would end here
  EXPECT_TRUE((*pager)->Write("still here\n"));
  EXPECT_EQ((*pager)->Close(), 0);
  EXPECT_NE(handlerOf(SIGINT), SIG_IGN);

  const std::string line = test_support::ReadFile(dir / "ignored");  // "SigIgn:\t<hex mask>"
  ASSERT_TRUE(line.starts_with("SigIgn:")) << line;
  const unsigned long long ignored = std::stoull(line.substr(line.find_first_not_of(" \t", 7)), nullptr, 16);
  for (int sig : {SIGINT, SIGQUIT, SIGPIPE}) EXPECT_EQ(ignored & (1ULL << (sig - 1)), 0u) << sig;
}

TEST(ShellPager, AMissingCommandEndsWithTheShellsStatus) {
  io::ShellPager launcher;
  auto pager = launcher.Start("tg-no-such-pager-anywhere 2>/dev/null");
  ASSERT_TRUE(pager.has_value());
  (*pager)->Write("text\n");
  EXPECT_EQ((*pager)->Close(), 127);
}

}  // namespace
