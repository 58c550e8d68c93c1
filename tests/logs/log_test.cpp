/*
 * Points the loggers at real files in temporary folders and reads the bytes back. The usual round
 * is CreateTarget for a descriptor, UseDescriptor to hand it to the loggers, some output, then
 * UseDescriptor(-1) before the descriptor is closed and the file read. The loggers share that one
 * target, so a test that left it set would carry it into the next. Calls that end the process run
 * in death-test children, and the permission case drops root in a forked child.
 */
#include "logs/log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/files.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

using test_support::ReadFile;

// "yyyy/mm/dd hh:mm:ss"
bool looksLikeStamp(const std::string& s) {
  // A 'd' takes any digit and the rest must match itself: "2024/01/05 09:07:00" passes,
  // "2024-01-05 09:07:00" fails at index 4. Values aren't checked, so month 99 would pass.
  const std::string shape = "dddd/dd/dd dd:dd:dd";
  if (s.size() != shape.size()) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    // The cast matters: isdigit is undefined for a negative char.
    if (shape[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(s[i])) : s[i] != shape[i]) return false;
  }
  return true;
}


TEST(LogFile, LinesCarryLevelStampCallerAndExactlyOneLineEnd) {
  test_support::TempFolder dir("tg-logs");
  fs::path file = dir.Path() / "nested" / "deeper" / "tool.log";
  int fd = logs::detail::CreateTarget(true, file.string(), false);
  ASSERT_GE(fd, 0);
  // A created directory must be searchable.
  EXPECT_EQ(fs::status(dir.Path() / "nested").permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
  logs::detail::UseDescriptor(fd);
  // The three prints must stay directly below, in this order: the expected texts count on line,
  // line + 1 and line + 2.
  int line = __LINE__ + 1;
  logs::InfoLog.Print("first message");
  logs::WarnLog.Print("ends with its own line end\n");
  logs::ErrorLog.Print("two\nlines");
  logs::detail::UseDescriptor(-1);
  ::close(fd);

  std::string text = ReadFile(file);
  std::vector<std::string> expected = {
      "INFO: @ log_test.cpp:" + std::to_string(line) + ": first message\n",
      "WARNING: @ log_test.cpp:" + std::to_string(line + 1) + ": ends with its own line end\n",
      "ERROR: @ log_test.cpp:" + std::to_string(line + 2) + ": two\nlines\n",
  };
  std::string rest = text;
  // Each round matches the prefix, takes 19 characters as the stamp, matches the tail and cuts all
  // that off. For INFO the '@' is at 6, so the stamp is 6 to 24 and the tail starts at 25.
  // Whatever is left after the last round is output nobody expected.
  for (const auto& want : expected) {
    // "@" stands for the local date and time, "yyyy/mm/dd hh:mm:ss".
    auto at = want.find('@');
    ASSERT_EQ(rest.compare(0, at, want, 0, at), 0) << text;
    std::string stamp = rest.substr(at, 19);
    EXPECT_TRUE(looksLikeStamp(stamp)) << stamp;
    std::string tail = want.substr(at + 1);
    ASSERT_EQ(rest.compare(at + 19, tail.size(), tail), 0) << text;
    rest = rest.substr(at + 19 + tail.size());
  }
  EXPECT_EQ(rest, "");
}

TEST(LogFile, AppendsAcrossOpens) {
  test_support::TempFolder dir("tg-logs");
  fs::path file = dir.Path() / "a.log";
  // The second round reopens the same file; an open that truncated it would leave one line instead
  // of two.
  for (int i = 0; i < 2; ++i) {
    int fd = logs::detail::CreateTarget(true, file.string(), false);
    logs::detail::UseDescriptor(fd);
    logs::InfoLog.Print("x");
    logs::detail::UseDescriptor(-1);
    ::close(fd);
  }
  std::string text = ReadFile(file);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
}

TEST(LogFile, ALineWrittenInPiecesIsOneLineWithOneLineEnd) {
  test_support::TempFolder dir("tg-logs");
  fs::path file = dir.Path() / "pieces.log";
  int fd = logs::detail::CreateTarget(true, file.string(), false);
  logs::detail::UseDescriptor(fd);
  std::string big(3 << 20, 'r');
  {
    // Nothing ends the line explicitly: leaving the block does, so the block must close before the
    // loggers are detached.
    auto line = logs::InfoLog.Start();
    line.Append("got: [");
    line.Append(big);
    line.Append("]");
  }
  {
    auto line = logs::WarnLog.Start();
    line.Append("ends with its own\n");
  }
  logs::detail::UseDescriptor(-1);
  ::close(fd);
  std::string text = ReadFile(file);
  // Only the first 200 characters are shown on failure, as the text is over 3 MiB.
  ASSERT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << text.substr(0, 200);
  EXPECT_EQ(text.rfind("INFO: ", 0), 0u);
  EXPECT_NE(text.find(": got: [" + big + "]\nWARNING: "), std::string::npos);
  EXPECT_TRUE(text.ends_with(": ends with its own\n"));
}

// Without a log file the loggers write nothing: not to standard error, and
// not to the file they wrote to before.
TEST(LogFile, NothingIsWrittenBeforeTheLogIsOpen) {
  test_support::TempFolder dir("tg-logs");
  fs::path file = dir.Path() / "earlier.log";
  int fd = logs::detail::CreateTarget(true, file.string(), false);
  ASSERT_GE(fd, 0);
  logs::detail::UseDescriptor(fd);
  logs::InfoLog.Print("kept");
  logs::detail::UseDescriptor(-1);

  testing::internal::CaptureStderr();
  // fd is still open here, so a logger that had kept it would add a second line to earlier.log and
  // fail the count below.
  logs::InfoLog.Print("goes nowhere");
  {
    auto line = logs::InfoLog.Start();
    line.Append("nor does this");
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ::close(fd);

  std::string text = ReadFile(file);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
  EXPECT_TRUE(text.ends_with(": kept\n")) << text;
}

using LogFileDeathTest = ::testing::Test;

TEST_F(LogFileDeathTest, ADirectoryPathThatIsAPlainFileIsFatal) {
  test_support::TempFolder dir("tg-logs");
  fs::path plain = dir.Path() / "plain";
  // The temporary stream closes at the end of the statement, so the file is complete before
  // CreateTarget meets it.
  std::ofstream(plain) << "x";
  std::string target = (plain / "tool.log").string();
  EXPECT_EXIT(logs::detail::CreateTarget(true, target, false), ::testing::ExitedWithCode(1),
              plain.string() + " is not a valid directory, error: not a directory");
}

TEST_F(LogFileDeathTest, ANameThatIsOnlyAnExtensionIsFatal) {
  test_support::TempFolder dir("tg-logs");
  // The folder exists, so only the name "..log" can be the reason for the refusal.
  std::string target = (dir.Path() / "..log").string();
  EXPECT_EXIT(logs::detail::CreateTarget(true, target, false), ::testing::ExitedWithCode(1),
              "The provided target .* is not a valid file path");
}

TEST_F(LogFileDeathTest, LogFatalEndsTheProcessWithItsMessageOnStandardError) {
  EXPECT_EXIT(logs::LogFatal("Can't read user answer EOF"), ::testing::ExitedWithCode(1),
              "[0-9]+/[0-9][0-9]/[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9] Can't read user answer EOF");
}

// Without the right to create the log directory the log goes to the working
// directory. Root may create anything, so the check runs as an unprivileged user.
TEST(LogFile, FallsBackToTheWorkingDirectoryWithoutPermission) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to switch to an unprivileged user";
  test_support::TempFolder dir("tg-logs");
  fs::path locked = dir.Path() / "locked";
  fs::create_directory(locked);
  // Mode 0755: the unprivileged user can enter locked but can't create sub in it.
  fs::permissions(locked, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
  fs::path cwd = dir.Path() / "cwd";
  fs::create_directory(cwd);
  fs::permissions(cwd, fs::perms::all);
  // The child has to pass through the outer folder to reach both inner ones.
  fs::permissions(dir.Path(), fs::perms::all);

  // Root given up can't be regained, so only a child gives it up.
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The group goes first, because after setuid the process may no longer change it. Exit code 3
    // means this setup failed, 4 that no descriptor came back.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0 || ::chdir(cwd.c_str()) != 0) ::_exit(3);
    int fd = logs::detail::CreateTarget(true, (locked / "sub" / "tool.log").string(), false);
    ::_exit(fd >= 0 ? 0 : 4);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(fs::exists(cwd / "tool.log"));
  // Together with the check above, this shows the log moved and the locked folder stayed
  // untouched.
  EXPECT_FALSE(fs::exists(locked / "sub"));
}

}  // namespace
