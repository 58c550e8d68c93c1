// The guard on its own, with a process group of real processes: it stops the
// group (children of the group's leader included) exactly when the tool's
// end of the socket goes without a stand-down, and escalates to SIGKILL for
// a group that ignores SIGTERM.
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <thread>

#include "io/guard.h"

namespace {

using namespace std::chrono_literals;

// A group led by a shell with a child: like /bin/sh running kubectl.
pid_t startGroup(const char* script) {
  pid_t pid = ::fork();
  if (pid == 0) {
    ::setpgid(0, 0);
    ::execl("/bin/sh", "sh", "-c", script, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::setpgid(pid, pid);
  return pid;
}

// Collects what has ended (we are a subreaper); true once no member of the
// group is left within the patience.
bool goneWithin(pid_t group, std::chrono::milliseconds patience) {
  for (auto end = std::chrono::steady_clock::now() + patience; std::chrono::steady_clock::now() < end;) {
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    if (::kill(-group, 0) != 0 && errno == ESRCH) return true;
    std::this_thread::sleep_for(5ms);
  }
  return false;
}

class GuardTest : public testing::Test {
 protected:
  void SetUp() override { ::prctl(PR_SET_CHILD_SUBREAPER, 1); }
  void TearDown() override {
    if (group_ > 0) {
      ::kill(-group_, SIGKILL);
      goneWithin(group_, 5s);
    }
  }
  pid_t group_ = -1;
};

TEST_F(GuardTest, StopsTheGroupWhenTheToolsEndGoesUnannounced) {
  auto guard = io::Guard::Start();
  ASSERT_TRUE(guard.has_value());
  group_ = startGroup("sleep 1000 & sleep 1000; wait");
  guard->Watch(group_);
  std::this_thread::sleep_for(50ms);
  ASSERT_EQ(::kill(-group_, 0), 0);
  { io::Guard gone = std::move(*guard); }  // closes the tool's end, as the tool's death does
  EXPECT_TRUE(goneWithin(group_, 5s));
}

TEST_F(GuardTest, StandsDownWithoutTouchingTheGroup) {
  auto guard = io::Guard::Start();
  ASSERT_TRUE(guard.has_value());
  group_ = startGroup("sleep 1000 & sleep 1000; wait");
  guard->Watch(group_);
  pid_t guardPid = guard->Pid();
  guard->StandDown();
  EXPECT_NE(::kill(guardPid, 0), 0) << "the guard is collected";
  guard->StandDown();  // the second time does nothing
  EXPECT_FALSE(goneWithin(group_, 300ms));
}

TEST_F(GuardTest, KillsAGroupThatIgnoresTermination) {
  auto guard = io::Guard::Start();
  ASSERT_TRUE(guard.has_value());
  group_ = startGroup("trap '' TERM; sleep 1000 & sleep 1000; wait");
  guard->Watch(group_);
  std::this_thread::sleep_for(50ms);
  { io::Guard gone = std::move(*guard); }
  EXPECT_TRUE(goneWithin(group_, 10s));
}

// Told nothing to watch, the guard just ends with the tool.
TEST_F(GuardTest, EndsWhenTheToolGoesBeforeNamingAGroup) {
  auto guard = io::Guard::Start();
  ASSERT_TRUE(guard.has_value());
  pid_t guardPid = guard->Pid();
  { io::Guard gone = std::move(*guard); }
  int status = 0;
  ASSERT_EQ(::waitpid(guardPid, &status, 0), guardPid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
