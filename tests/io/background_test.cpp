// Background commands through the real /bin/sh: teardown stops each
// command's whole process group; the stop signals and fatal stops end the
// tool with status 1 and leave nothing of the group behind, and neither does
// a SIGKILL of the tool.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "io/console.h"
#include "ports/background.h"
#include "logs/log.h"
#include "support/files.h"
#include "support/process_groups.h"
#include "support/temp_folder.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;

constexpr auto kPatience = 10s;
constexpr const char* kTerminated = "Communication with background process is terminated";

using test_support::ReadFile;

size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// A command whose group holds the shell and two sleepers, and which writes
// the shell's process number (the group's number) to pidFile first.
std::string groupCommand(const std::string& pidFile, const std::string& before = "") {
  return before + "echo $$ > '" + pidFile + ".tmp' && mv '" + pidFile + ".tmp' '" + pidFile +
         "'; sleep 1000 & sleep 1000; wait";
}

// The group number written by groupCommand, or -1 when it did not come.
pid_t waitForPid(const std::string& pidFile) {
  for (auto end = std::chrono::steady_clock::now() + kPatience; std::chrono::steady_clock::now() < end;) {
    std::string text = ReadFile(pidFile);
    if (!text.empty()) return static_cast<pid_t>(std::stol(text));
    std::this_thread::sleep_for(5ms);
  }
  return -1;
}

// True once no process of the group is left. The sleepers lose their shell
// and become ours (we are a subreaper), so we collect them while we look.
bool groupGoneSoon(pid_t group) { return test_support::GroupGone(group, kPatience); }

class Background : public testing::Test {
 protected:
  void SetUp() override {
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    logPath_ = dir_ + "/tool.log";
    logFd_ = ::open(logPath_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    logs::detail::UseDescriptor(logFd_);
  }
  void TearDown() override {
    // A failed test must not leave its sleepers behind.
    for (pid_t group : groups_) {
      if (group > 0 && ::kill(-group, SIGKILL) == 0) groupGoneSoon(group);
    }
    logs::detail::UseDescriptor(-1);
    ::close(logFd_);
  }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  std::string log() const { return ReadFile(logPath_); }

  // Remembers a group to kill should the test fail to see it gone.
  pid_t cleanUp(pid_t group) {
    groups_.push_back(group);
    return group;
  }

  test_support::TempFolder folder_{"tg-io-bg"};
  std::string dir_ = folder_.Path().string();
  std::string logPath_;
  int logFd_ = -1;
  std::vector<pid_t> groups_;
};

// No process of ours is left, alive or unreaped: not the command, not its
// guard (adopted by us once the tool is gone, as we are a subreaper).
bool noChildLeft() {
  for (auto end = std::chrono::steady_clock::now() + kPatience; std::chrono::steady_clock::now() < end;) {
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    if (::waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD) return true;
    std::this_thread::sleep_for(5ms);
  }
  return false;
}

TEST_F(Background, TearDownStopsTheWholeProcessGroup) {
  io::Console console;
  auto r = console.ShellCmdBackground(groupCommand(path("pid")));
  EXPECT_FALSE(r.err.has_value());
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.errOut, "");
  pid_t group = waitForPid(path("pid"));
  ASSERT_GT(group, 0);
  EXPECT_EQ(::getpgid(group), group) << "the command leads a group of its own";
  EXPECT_NE(group, ::getpgrp());
  EXPECT_EQ(::kill(-group, 0), 0);

  console.TearDown();
  EXPECT_TRUE(groupGoneSoon(group));
  EXPECT_TRUE(noChildLeft());
  EXPECT_EQ(count(log(), kTerminated), 1u);
}

TEST_F(Background, TearDownWaitsForEveryCommandAndCanBeRepeated) {
  std::vector<pid_t> groups;
  {
    io::Console console;
    console.ShellCmdBackground(groupCommand(path("first")));
    console.ShellCmdBackground(groupCommand(path("second")));
    groups = {waitForPid(path("first")), waitForPid(path("second"))};
    ASSERT_GT(groups[0], 0);
    ASSERT_GT(groups[1], 0);
    console.TearDown();
    // Every watcher has written its line before TearDown returns.
    EXPECT_EQ(count(log(), kTerminated), 2u);
    console.TearDown();
  }  // and once more from the destructor
  for (pid_t g : groups) EXPECT_TRUE(groupGoneSoon(g));
  EXPECT_EQ(count(log(), kTerminated), 2u);
}

TEST_F(Background, TearDownWithoutCommandsReturnsAtOnce) {
  io::Console console;
  console.TearDown();
  EXPECT_EQ(log(), "");
}

TEST_F(Background, CommandThatEndedOnItsOwnIsStillCollected) {
  io::Console console;
  EXPECT_FALSE(console.ShellCmdBackground("echo bye; exit 3").err.has_value());
  std::this_thread::sleep_for(20ms);
  console.TearDown();
  EXPECT_EQ(count(log(), kTerminated), 1u);
}

// The one who started a command can look after it: whether it still runs,
// what it said so far, and stop it early. Looking collects nothing; the
// command is collected once, by whoever stops it.
TEST_F(Background, TheStarterSeesItRunAndStopsIt) {
  std::shared_ptr<ports::BackgroundProcess> early;
  std::shared_ptr<ports::BackgroundProcess> ended;
  {
    io::Console console;
    early = console.ShellCmdBackground(groupCommand(path("pid"), "echo listening; echo careful >&2; ")).process;
    ASSERT_NE(early, nullptr);
    pid_t group = cleanUp(waitForPid(path("pid")));
    ASSERT_GT(group, 0);
    for (auto end = std::chrono::steady_clock::now() + kPatience;
         early->Out().empty() && std::chrono::steady_clock::now() < end;) {
      std::this_thread::sleep_for(5ms);
    }
    EXPECT_TRUE(early->Running());
    EXPECT_EQ(early->Out(), "listening\n");
    EXPECT_EQ(early->ErrOut(), "careful\n");
    early->Stop();
    EXPECT_FALSE(early->Running());
    EXPECT_TRUE(groupGoneSoon(group));
    EXPECT_EQ(count(log(), kTerminated), 1u) << "stopped and collected before Stop returned";

    ended = console.ShellCmdBackground("echo gone >&2; exit 3").process;
    for (auto end = std::chrono::steady_clock::now() + kPatience;
         ended->Running() && std::chrono::steady_clock::now() < end;) {
      std::this_thread::sleep_for(5ms);
    }
    EXPECT_FALSE(ended->Running());
    EXPECT_EQ(ended->ErrOut(), "gone\n");
    EXPECT_EQ(count(log(), kTerminated), 1u) << "an ended command waits for its collection";
    early->Stop();  // a second stop does nothing
  }
  EXPECT_EQ(count(log(), kTerminated), 2u);
  EXPECT_TRUE(noChildLeft());
  // The adapter is gone; so, as far as anyone can tell, are its commands.
  EXPECT_FALSE(early->Running());
  EXPECT_EQ(ended->ErrOut(), "");
}

// Nobody reads a background command's output, yet the command must never
// block on a full pipe: it only gets to write its pid after the flood.
TEST_F(Background, OutputIsDrainedSoTheCommandNeverBlocks) {
  io::Console console;
  console.ShellCmdBackground(groupCommand(path("pid"), "head -c 4000000 /dev/zero; head -c 4000000 /dev/zero >&2; "));
  pid_t group = waitForPid(path("pid"));
  ASSERT_GT(group, 0);
  console.TearDown();
  EXPECT_TRUE(groupGoneSoon(group));
}

// A command that cannot start is reported and leaves nothing behind: no
// watcher, and SIGINT still ends the process by its default action.
TEST(BackgroundDeath, FailedStartRegistersNothing) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        io::Console console;
        // A single argument this long is refused by the system at start.
        auto r = console.ShellCmdBackground("echo " + std::string(300000, 'x'));
        if (!r.err || !r.out.empty() || !r.errOut.empty()) ::_exit(3);
        console.TearDown();
        ::raise(SIGINT);
        ::_exit(4);
      },
      testing::KilledBySignal(SIGINT), "");
}

// The scenario of a helper process: this test binary run again with only
// BackgroundHelper.Run and TG_IO_HELPER set to "signal" or "fatal".
TEST(BackgroundHelper, Run) {
  const char* mode = std::getenv("TG_IO_HELPER");
  if (mode == nullptr) GTEST_SKIP() << "run only as a helper process";
  std::string dir = std::getenv("TG_IO_DIR");
  int logFd = ::open((dir + "/tool.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  logs::detail::UseDescriptor(logFd);
  int ended[2];
  if (::pipe(ended) != 0) ::_exit(5);
  ::close(ended[1]);
  io::Console console(ended[0]);
  console.ShellCmdBackground(groupCommand(dir + "/pid"));
  if (waitForPid(dir + "/pid") < 0) ::_exit(6);
  std::ofstream(dir + "/ready") << "ready\n";
  if (std::string(mode) == "fatal") console.GetUserInput("> ");
  if (std::string(mode) == "second") {
    // A second command whose guard is forked while the first one's runs.
    console.ShellCmdBackground(groupCommand(dir + "/pid2"));
    if (waitForPid(dir + "/pid2") < 0) ::_exit(7);
    std::ofstream(dir + "/ready2") << "ready\n";
  }
  for (;;) ::pause();
}

struct HelperRun {
  int status = -1;
  pid_t group = -1;
  std::string errText;
};

class BackgroundProcess : public Background {
 protected:
  // Runs the helper; with sig, sends it sig once its command runs.
  HelperRun runHelper(const std::string& mode, int sig, const std::string& ready = "ready") {
    HelperRun run;
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
    env.push_back("TG_IO_HELPER=" + mode);
    env.push_back("TG_IO_DIR=" + dir_);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string self = "/proc/self/exe";
    std::string filter = "--gtest_filter=BackgroundHelper.Run";
    char* argv[] = {self.data(), filter.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, path("stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t helper = -1;
    int rc = ::posix_spawn(&helper, self.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return run;

    if (sig != 0) {
      for (auto end = std::chrono::steady_clock::now() + kPatience;
           ReadFile(path(ready)).empty() && std::chrono::steady_clock::now() < end;) {
        std::this_thread::sleep_for(5ms);
      }
      ::kill(helper, sig);
    }
    for (auto end = std::chrono::steady_clock::now() + kPatience; run.status == -1;) {
      int status = 0;
      if (::waitpid(helper, &status, WNOHANG) == helper) {
        run.status = status;
      } else if (std::chrono::steady_clock::now() > end) {
        ::kill(helper, SIGKILL);
        ::waitpid(helper, nullptr, 0);
        break;
      } else {
        std::this_thread::sleep_for(5ms);
      }
    }
    run.group = cleanUp(waitForPid(path("pid")));
    run.errText = ReadFile(path("stderr"));
    return run;
  }
};

TEST_F(BackgroundProcess, StopSignalKillsTheGroupAndEndsWithStatusOne) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(sig);
    std::filesystem::remove(path("ready"));
    std::filesystem::remove(path("pid"));
    std::filesystem::remove(path("tool.log"));
    HelperRun run = runHelper("signal", sig);
    ASSERT_TRUE(WIFEXITED(run.status)) << run.status << run.errText;
    EXPECT_EQ(WEXITSTATUS(run.status), 1);
    ASSERT_GT(run.group, 0);
    EXPECT_TRUE(groupGoneSoon(run.group));
    EXPECT_EQ(count(ReadFile(path("tool.log")), kTerminated), 1u);
  }
}

// Killed without warning, the tool cannot stop anything itself: the guard
// stops the command's whole group, the shell's children included, and then
// ends too.
TEST_F(BackgroundProcess, KillOfTheToolStillStopsTheWholeGroup) {
  HelperRun run = runHelper("signal", SIGKILL);
  ASSERT_TRUE(WIFSIGNALED(run.status)) << run.status << run.errText;
  EXPECT_EQ(WTERMSIG(run.status), SIGKILL);
  ASSERT_GT(run.group, 0);
  EXPECT_TRUE(groupGoneSoon(run.group));
  EXPECT_TRUE(noChildLeft());
  EXPECT_EQ(count(ReadFile(path("tool.log")), kTerminated), 0u);
}

// Each command's guard watches its own command only: the second guard,
// forked while the first command runs, must not keep the first guard from
// seeing the tool's end.
TEST_F(BackgroundProcess, KillOfTheToolStopsEveryCommand) {
  HelperRun run = runHelper("second", SIGKILL, "ready2");
  ASSERT_TRUE(WIFSIGNALED(run.status)) << run.status << run.errText;
  ASSERT_GT(run.group, 0);
  pid_t second = cleanUp(waitForPid(path("pid2")));
  ASSERT_GT(second, 0);
  EXPECT_TRUE(groupGoneSoon(run.group));
  EXPECT_TRUE(groupGoneSoon(second));
  EXPECT_TRUE(noChildLeft());
}

// A fatal stop (here the end of input at a prompt) must not leave the
// background command running behind the tool.
TEST_F(BackgroundProcess, FatalStopKillsTheGroup) {
  HelperRun run = runHelper("fatal", 0);
  ASSERT_TRUE(WIFEXITED(run.status)) << run.status << run.errText;
  EXPECT_EQ(WEXITSTATUS(run.status), 1);
  EXPECT_NE(run.errText.find("Can't read user answer EOF"), std::string::npos) << run.errText;
  ASSERT_GT(run.group, 0);
  EXPECT_TRUE(groupGoneSoon(run.group));
}

}  // namespace
