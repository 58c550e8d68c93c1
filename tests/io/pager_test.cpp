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

namespace {

namespace fs = std::filesystem;

struct TempDir {
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "tg-pager-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(path / name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  fs::path path;
};

sighandler_t handlerOf(int sig) {
  struct sigaction now {};
  ::sigaction(sig, nullptr, &now);
  return now.sa_handler;
}

TEST(ShellPager, ThePagerReadsEverythingWritten) {
  TempDir dir;
  io::ShellPager launcher;
  auto pager = launcher.Start("cat > '" + (dir.path / "paged").string() + "'");
  ASSERT_TRUE(pager.has_value()) << pager.error().Plain();
  EXPECT_TRUE((*pager)->Write("first\n"));
  EXPECT_TRUE((*pager)->Write(std::string(200000, 'x')));
  EXPECT_EQ((*pager)->Close(), 0);
  EXPECT_EQ(dir.Read("paged"), "first\n" + std::string(200000, 'x'));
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
  TempDir dir;
  io::ShellPager launcher;
  // The pager itself starts with the default actions: its keys work as usual.
  auto pager = launcher.Start("grep SigIgn /proc/$$/status > '" + (dir.path / "ignored").string() +
                              "'; cat >/dev/null");
  ASSERT_TRUE(pager.has_value());
  EXPECT_EQ(handlerOf(SIGINT), SIG_IGN);
  EXPECT_EQ(handlerOf(SIGQUIT), SIG_IGN);
  ::raise(SIGINT);  // were it not ignored, this test program would end here
  EXPECT_TRUE((*pager)->Write("still here\n"));
  EXPECT_EQ((*pager)->Close(), 0);
  EXPECT_NE(handlerOf(SIGINT), SIG_IGN);

  const std::string line = dir.Read("ignored");  // "SigIgn:\t<hex mask>"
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
