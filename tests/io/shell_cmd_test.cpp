// Foreground commands through the real /bin/sh: the result triple, the texts
// of failures, and output that must not stall the command.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "io/console.h"
#include "io/spawn.h"

namespace {

struct ShellCase {
  const char* command;
  std::optional<std::string> err;  // plain text of the error, none for success
  std::string out;
  std::string errOut;
};

class ShellCmdTable : public testing::TestWithParam<ShellCase> {};

TEST_P(ShellCmdTable, ReturnsErrorAndBothStreams) {
  const ShellCase& c = GetParam();
  io::Console console;
  auto r = console.ShellCmd(c.command);
  if (c.err) {
    ASSERT_TRUE(r.err.has_value()) << c.command;
    EXPECT_EQ(r.err->Plain(), *c.err);
  } else {
    EXPECT_FALSE(r.err.has_value()) << r.err->Plain();
  }
  EXPECT_EQ(r.out, c.out);
  EXPECT_EQ(r.errOut, c.errOut);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, ShellCmdTable,
    testing::Values(ShellCase{"echo hello", std::nullopt, "hello\n", ""},
                    ShellCase{"printf 'no line end'", std::nullopt, "no line end", ""},
                    ShellCase{"echo out; echo err >&2; echo more", std::nullopt, "out\nmore\n", "err\n"},
                    ShellCase{"echo partial; exit 3", "exit status 3", "partial\n", ""},
                    // A pipeline's status is that of its last command.
                    ShellCase{"printf 'a\\nb\\n' | grep zzz", "exit status 1", "", ""},
                    ShellCase{"printf 'a\\nb\\n' | grep zzz | awk '{print $1}'", std::nullopt, "", ""},
                    ShellCase{"echo before; kill -9 $$", "signal: killed", "before\n", ""},
                    ShellCase{"kill -TERM $$", "signal: terminated", "", ""},
                    ShellCase{"kill -INT $$", "signal: interrupt", "", ""},
                    ShellCase{"kill -SEGV $$", "signal: segmentation fault", "", ""},
                    ShellCase{"kill -USR2 $$", "signal: user defined signal 2", "", ""},
                    // Signals without a usual name are shown by number.
                    ShellCase{"kill -VTALRM $$", "signal: signal " + std::to_string(SIGVTALRM), "", ""}));

TEST(ShellCmd, MissingProgramGivesShellErrorAndComplaint) {
  io::Console console;
  auto r = console.ShellCmd("no_such_program_tg_io");
  ASSERT_TRUE(r.err.has_value());
  EXPECT_EQ(r.err->Plain(), "exit status 127");
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.errOut.find("no_such_program_tg_io"), std::string::npos) << r.errOut;
  EXPECT_NE(r.errOut.find("not found"), std::string::npos) << r.errOut;
}

TEST(ShellCmd, CommandThatCannotStartGivesTheStartError) {
  io::Console console;
  auto r = console.ShellCmd("echo " + std::string(300000, 'x'));
  ASSERT_TRUE(r.err.has_value());
  EXPECT_EQ(r.err->Plain(), "fork/exec /bin/sh: argument list too long");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.errOut, "");
}

TEST(ShellCmd, InheritsEnvironmentAndWorkingDirectory) {
  ::setenv("TG_IO_PROBE", "forty two", 1);
  io::Console console;
  auto r = console.ShellCmd("echo \"$TG_IO_PROBE\"; pwd -P");
  ::unsetenv("TG_IO_PROBE");
  ASSERT_FALSE(r.err.has_value());
  EXPECT_EQ(r.out, "forty two\n" + std::filesystem::canonical(std::filesystem::current_path()).string() + "\n");
}

// The command must read the null device, not the operator's terminal: with
// our own standard input an open, silent pipe, "cat" would wait forever.
TEST(ShellCmd, StandardInputIsTheNullDevice) {
  int silent[2];
  ASSERT_EQ(::pipe(silent), 0);
  int savedIn = ::dup(0);
  ASSERT_GE(savedIn, 0);
  ASSERT_EQ(::dup2(silent[0], 0), 0);
  io::Console console(savedIn);
  auto r = console.ShellCmd("cat; echo done");
  ::dup2(savedIn, 0);
  ::close(savedIn);
  ::close(silent[0]);
  ::close(silent[1]);
  EXPECT_FALSE(r.err.has_value());
  EXPECT_EQ(r.out, "done\n");
}

// Both streams fill their pipes many times over, at the same time: reading
// one stream to its end before the other would leave the command stuck.
TEST(ShellCmd, LargeOutputOnBothStreamsDoesNotStall) {
  io::Console console;
  auto r =
      console.ShellCmd("head -c 3145728 /dev/zero | tr '\\0' e >&2 & head -c 10485760 /dev/zero | tr '\\0' o; wait");
  ASSERT_FALSE(r.err.has_value()) << r.err->Plain();
  EXPECT_EQ(r.out.size(), 10485760u);
  EXPECT_EQ(r.errOut.size(), 3145728u);
  EXPECT_EQ(r.out.find_first_not_of('o'), std::string::npos);
  EXPECT_EQ(r.errOut.find_first_not_of('e'), std::string::npos);
}

// One read of a pipe keeps what fits under the limit and drops the rest;
// the end of the pipe is reported once everything was read.
TEST(ReadSome, KeepsAtMostTheLimitAndReportsTheEnd) {
  struct Case {
    std::string before;
    size_t keep;
    std::string after;
  };
  const Case cases[] = {
      {"", std::string::npos, "abcdef"},
      {"", 4, "abcd"},
      {"xy", 4, "xyab"},
      {"xyz", 3, "xyz"},
      {"xyz", 0, "xyz"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before + " keep " + std::to_string(c.keep));
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ASSERT_EQ(::write(fds[1], "abcdef", 6), 6);
    ::close(fds[1]);
    std::string into = c.before;
    EXPECT_TRUE(io::ReadSome(fds[0], into, c.keep));
    EXPECT_EQ(into, c.after);
    EXPECT_FALSE(io::ReadSome(fds[0], into, c.keep));
    EXPECT_EQ(into, c.after);
    ::close(fds[0]);
  }
}

}  // namespace
