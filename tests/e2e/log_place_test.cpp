// Whatever stands at the log's place, the real binary never writes through
// it: a planted or dangling link, a FIFO, a read-only file system, or a file
// of another user in a folder that user controls make the log go to the
// working directory, said in one line on standard error. The tool stops only
// when the working directory cannot take the log either.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "sandbox.h"

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;
using testing::StartsWith;

using e2e::kLogName;
constexpr const char* kLogPath = "/var/log/vesk_agent/tarn-gate-tool.log";
// What a run without a policy logs: the reason the start failed.
constexpr const char* kLogged = "Failed to initialize the tool:";
constexpr uid_t kOtherUser = 4242;

struct PlaceCase {
  std::string name;
  // Lays out the sandbox's /var/log (box.varLog) before the run.
  std::function<void(const e2e::Sandbox&)> plant;
  std::string prepare;  // a script run inside the sandbox before the tool
  std::string why;      // in the line on standard error
};

void PrintTo(const PlaceCase& c, std::ostream* os) { *os << c.name; }

fs::path logDir(const e2e::Sandbox& box) {
  fs::create_directories(box.LogDir());
  return box.LogDir();
}

// Another user's folder with another user's file in it.
void othersFolder(const e2e::Sandbox& box, fs::perms mode) {
  const fs::path dir = logDir(box);
  std::ofstream(dir / kLogName) << "theirs\n";
  ASSERT_EQ(::chown(dir.c_str(), kOtherUser, kOtherUser), 0);
  ASSERT_EQ(::chown((dir / kLogName).c_str(), kOtherUser, kOtherUser), 0);
  fs::permissions(dir, mode);
}

class LogPlace : public testing::TestWithParam<PlaceCase> {};

TEST_P(LogPlace, GoesToTheWorkingDirectoryWithOneLine) {
  if (auto why = e2e::Sandbox::Unavailable()) GTEST_SKIP() << *why;
  const PlaceCase& c = GetParam();
  e2e::Sandbox box;
  // Files a planted name could point at, as the tool sees them under /var/log.
  std::ofstream(box.varLog / "victim") << "untouched\n";
  if (c.plant) c.plant(box);

  e2e::Run run;
  run.args = {"-env", "embedded"};
  run.prepare = c.prepare;
  run.timeLimit = std::chrono::seconds(10);
  auto outcome = box.Exec(run);

  ASSERT_EQ(outcome.setupError, "");
  ASSERT_FALSE(outcome.timedOut) << outcome.err;
  // The sandbox holds no policy: the start fails after the log has its place.
  EXPECT_EQ(outcome.status, 1) << outcome.err;
  EXPECT_THAT(outcome.out, StartsWith("Welcome to tarn-gate tuning tool!\n"));
  // One line with date and time, naming the place, the reason and where the log goes.
  EXPECT_THAT(outcome.err, testing::MatchesRegex("[0-9/]+ [0-9:]+ Cannot use [^\n]+\n")) << outcome.err;
  EXPECT_THAT(outcome.err, HasSubstr(c.why));
  EXPECT_THAT(outcome.err, HasSubstr("; writing it to tarn-gate-tool.log in the working directory\n"));
  EXPECT_THAT(test_support::ReadFile(box.work / kLogName), HasSubstr(kLogged));
  EXPECT_EQ(test_support::ReadFile(box.varLog / "victim"), "untouched\n");
  EXPECT_FALSE(fs::exists(box.varLog / "made-by-link"));
}

INSTANTIATE_TEST_SUITE_P(
    Places, LogPlace,
    testing::Values(
        PlaceCase{"PlantedLink",
                  [](const e2e::Sandbox& box) { fs::create_symlink("/var/log/victim", logDir(box) / kLogName); },
                  "", std::string("Cannot use ") + kLogPath + " for the log: it is a symbolic link"},
        PlaceCase{"DanglingLink",
                  [](const e2e::Sandbox& box) { fs::create_symlink("/var/log/made-by-link", logDir(box) / kLogName); },
                  "", "it is a symbolic link"},
        PlaceCase{"Fifo",
                  [](const e2e::Sandbox& box) { ASSERT_EQ(::mkfifo((logDir(box) / kLogName).c_str(), 0666), 0); },
                  "", "it is not a regular file"},
        PlaceCase{"ReadOnlyBindMount", [](const e2e::Sandbox& box) { logDir(box); },
                  "mount --bind /var/log/vesk_agent /var/log/vesk_agent && "
                  "mount -o remount,bind,ro /var/log/vesk_agent",
                  "read-only file system"},
        PlaceCase{"ReadOnlyFolderToBeMade", nullptr, "mount -o remount,bind,ro /var/log",
                  "Cannot use /var/log/vesk_agent for the log: mkdir /var/log/vesk_agent: read-only file system"},
        PlaceCase{"OtherUsersFolder",
                  [](const e2e::Sandbox& box) {
                    othersFolder(box, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                          fs::perms::others_read | fs::perms::others_exec);
                  },
                  "", "it belongs to another user, in a folder that others can write to"},
        PlaceCase{"FolderAnyoneMayWrite",
                  [](const e2e::Sandbox& box) {
                    othersFolder(box, fs::perms::all);
                    ASSERT_EQ(::chown(box.LogDir().c_str(), 0, 0), 0);
                  },
                  "", "it belongs to another user, in a folder that others can write to"},
        PlaceCase{"HardLinkInAFolderAnyoneMayWrite",
                  [](const e2e::Sandbox& box) {
                    fs::create_hard_link(box.varLog / "victim", logDir(box) / kLogName);
                    fs::permissions(box.LogDir(), fs::perms::all);
                  },
                  "", "it has another name (a hard link)"}),
    [](const auto& info) { return info.param.name; });

// The other user's file keeps what it held: the tool wrote nothing into it.
TEST(LogPlaceOfAnotherUser, KeepsTheirFileAsItWas) {
  if (auto why = e2e::Sandbox::Unavailable()) GTEST_SKIP() << *why;
  e2e::Sandbox box;
  othersFolder(box, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                        fs::perms::others_exec);
  e2e::Run run;
  run.args = {"-env", "embedded"};
  auto outcome = box.Exec(run);
  EXPECT_EQ(outcome.status, 1) << outcome.err;  // no policy in the sandbox
  EXPECT_EQ(box.ReadLog(), "theirs\n");
  EXPECT_THAT(test_support::ReadFile(box.work / kLogName), HasSubstr(kLogged));
}

// When the working directory holds a link too, there is nowhere left: the
// tool stops before anything else, and writes through neither link.
TEST(LogPlaceNowhere, StopsWhenTheWorkingDirectoryFailsToo) {
  if (auto why = e2e::Sandbox::Unavailable()) GTEST_SKIP() << *why;
  e2e::Sandbox box;
  std::ofstream(box.varLog / "victim") << "untouched\n";
  fs::create_symlink("/var/log/victim", logDir(box) / kLogName);
  fs::create_symlink("/var/log/victim", box.work / kLogName);
  e2e::Run run;
  run.args = {"-env", "embedded"};
  auto outcome = box.Exec(run);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.out, "");
  EXPECT_THAT(outcome.err, HasSubstr("it is a symbolic link; writing it to tarn-gate-tool.log in the working"));
  EXPECT_THAT(outcome.err, HasSubstr("Failed to open file tarn-gate-tool.log, err: open tarn-gate-tool.log: it is "
                                     "a symbolic link - Exiting\n"));
  EXPECT_EQ(test_support::ReadFile(box.varLog / "victim"), "untouched\n");
}

}  // namespace
