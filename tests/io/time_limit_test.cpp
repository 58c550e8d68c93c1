// A foreground command that never ends (a helm waiting on a cluster that does
// not answer) is ended at its time limit with everything it started, however
// it behaves, and the step fails naming the command and the limit. The real
// /bin/sh and real process groups; the limit is the test's own.
#include <sys/prctl.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "io/console.h"
#include "support/files.h"
#include "support/log_capture.h"
#include "support/process_groups.h"
#include "support/temp_folder.h"
#include "support/recording_output.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Long enough for the stand-in to have started on a busy machine.
constexpr auto kLimit = 1s;
// The limit, then SIGTERM's grace and SIGKILL's, with room for a busy machine.
constexpr auto kAtMost = 15s;
constexpr const char* kCommand = "helm list -A | grep tarn-gate | awk '{print $9}'";

// True once no process of the group is left; what lost its parent became
// ours (we are a subreaper) and is collected while we look.
bool groupGoneInTime(pid_t group) { return test_support::GroupGone(group, kAtMost); }

struct HangCase {
  std::string name;
  std::string body;  // of the stand-in helm, after it wrote its group's number
};

void PrintTo(const HangCase& c, std::ostream* os) { *os << c.name; }

class TimeLimit : public testing::TestWithParam<HangCase> {
 protected:
  void SetUp() override {
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    path_ = std::getenv("PATH");
    ::setenv("PATH", (dir_ + ":" + path_).c_str(), 1);
  }
  void TearDown() override {
    ::setenv("PATH", path_.c_str(), 1);
    const std::string group = test_support::ReadFile(dir_ + "/group");
    if (!group.empty() && ::kill(-std::stoi(group), SIGKILL) == 0) groupGoneInTime(std::stoi(group));
  }

  void stub(const std::string& body) {
    const std::string helm = dir_ + "/helm";
    // Field 5 of /proc/PID/stat is the process group.
    std::ofstream(helm) << "#!/bin/sh\ncut -d' ' -f5 /proc/$$/stat > '" << dir_ << "/group'\n" << body << "\n";
    fs::permissions(helm, fs::perms::owner_all);
  }

  test_support::TempFolder folder_{"tg-io-limit"};
  std::string dir_ = folder_.Path().string();
  std::string path_;
};

TEST_P(TimeLimit, EndsTheWholeGroupAndNamesTheCommandAndTheLimit) {
  stub(GetParam().body);
  RecordingOutput out;
  test_support::LogCapture log;
  io::Console console(out, 0, kLimit);

  const auto start = std::chrono::steady_clock::now();
  auto r = console.ShellCmd(kCommand);
  const auto took = std::chrono::steady_clock::now() - start;

  EXPECT_GE(took, kLimit);
  EXPECT_LT(took, kAtMost);
  const std::string stopped =
      "\"helm list -A | grep tarn-gate | awk '{print $9}'\" did not end within 1s and was stopped";
  ASSERT_TRUE(r.err.has_value());
  EXPECT_EQ(r.err->Plain(), stopped);
  EXPECT_THAT(log.Messages(), testing::ElementsAre(stopped));
  const std::string group = test_support::ReadFile(dir_ + "/group");
  ASSERT_FALSE(group.empty()) << "the stand-in did not run";
  EXPECT_NE(std::stoi(group), ::getpgrp()) << "the command leads a group of its own";
  EXPECT_TRUE(groupGoneInTime(std::stoi(group)));
}

INSTANTIATE_TEST_SUITE_P(
    Programs, TimeLimit,
    testing::Values(HangCase{"SleepsWithAChild", "sleep 4242 & sleep 4243; wait"},
                    // SIGTERM is ignored by the program and its children: SIGKILL follows.
                    HangCase{"IgnoresTermination", "trap '' TERM; sleep 4242 & sleep 4243; wait"},
                    // Its output closed at once: the wait is for the program alone.
                    HangCase{"ClosesItsOutput", "exec >/dev/null 2>&1; sleep 4242"},
                    // It printed and ended, but a child it left holds the output open.
                    HangCase{"LeavesAChildHoldingItsOutput", "echo tarn-gate x x x x x x x chart-1; sleep 4242 &"}),
    [](const auto& info) { return info.param.name; });

// A command that ends in time is unaffected by the limit.
TEST(TimeLimitNotReached, ACommandThatEndsInTimeKeepsItsResult) {
  RecordingOutput out;
  io::Console console(out, 0, 5s);
  auto r = console.ShellCmd("sleep 0.1; echo done; exit 3");
  ASSERT_TRUE(r.err.has_value());
  EXPECT_EQ(r.err->Plain(), "exit status 3");
  EXPECT_EQ(r.out, "done\n");
}

}  // namespace
