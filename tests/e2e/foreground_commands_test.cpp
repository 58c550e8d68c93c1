// A foreground command that hangs (here the first probe of the environment,
// a helm waiting on a cluster that does not answer) runs in a process group
// of its own, so that its time limit can end all of it. Whatever ends the
// tool meanwhile must end that group too: the keys of the terminal, a
// termination signal, a SIGKILL. Nothing it started may outlive the tool,
// not even what it put in the background.
#include <signal.h>

#include <filesystem>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "sandbox.h"

namespace {

namespace fs = std::filesystem;

struct StopCase {
  std::string name;
  int signal;
  bool terminal;  // typed as a key on the tool's terminal
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class HangingCommand : public testing::TestWithParam<StopCase> {};

TEST_P(HangingCommand, EndsWithTheTool) {
  if (auto why = e2e::Sandbox::Unavailable()) GTEST_SKIP() << *why;
  const StopCase& c = GetParam();
  e2e::Sandbox box;
  box.Stub("helm", "touch /var/log/helm-started; sleep 4242.25 & sleep 4242.5; wait");
  e2e::Run run;
  run.terminal = c.terminal;
  run.signal = c.signal;
  run.timeLimit = std::chrono::seconds(20);
  const fs::path started = box.varLog / "helm-started";
  run.signalIf = [started](const std::string&) { return fs::exists(started); };
  auto outcome = box.Exec(run);

  ASSERT_EQ(outcome.setupError, "");
  ASSERT_TRUE(outcome.signalled);
  EXPECT_FALSE(outcome.timedOut);
  // No background command ran: the signal's own action ended the tool.
  EXPECT_EQ(outcome.signal, c.signal);
  EXPECT_THAT(outcome.leftovers, testing::IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Ways, HangingCommand,
                         testing::Values(StopCase{"InterruptKey", SIGINT, true}, StopCase{"QuitKey", SIGQUIT, true},
                                         StopCase{"Termination", SIGTERM, false}, StopCase{"Kill", SIGKILL, false}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
