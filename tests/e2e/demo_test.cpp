// sim/demo.sh at a terminal: the keys typed there are the tool's (and its
// pager's), never the stand-in service's, and nothing outlives the demo.
#include <csignal>
#include <filesystem>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "sandbox.h"
#include "sim_env.h"

namespace {

using testing::HasSubstr;
using testing::Not;

TEST(Demo, InterruptInThePagerLeavesTheServiceAnswering) {
  if (auto why = e2e::SimEnv::Unavailable()) GTEST_SKIP() << *why;
  e2e::Sandbox box;
  e2e::Run run;
  run.program = (std::filesystem::path(TG_SOURCE_DIR) / "sim" / "demo.sh").string();
  run.args = {"--env", "embedded", TG_BINARY_DIR};
  run.terminal = true;
  // The statistics go into a pager that waits, the first time, until the
  // operator types Ctrl-C; then the statistics once more, and quit.
  run.env["PAGER"] =
      "cat >> \"$PWD/paged.txt\"; [ -e \"$PWD/waited\" ] || { touch \"$PWD/waited\"; echo PAGER-WAITS; sleep 20; }";
  run.input = "1\n";
  run.signalWhen = "PAGER-WAITS";
  run.signal = SIGINT;
  run.inputAfterSignal = "1\nq\n";
  run.timeLimit = std::chrono::seconds(60);
  auto outcome = box.Exec(run);

  EXPECT_EQ(outcome.setupError, "");
  EXPECT_FALSE(outcome.timedOut) << outcome.out;
  EXPECT_TRUE(outcome.signalled);
  EXPECT_EQ(outcome.status, 0) << outcome.out;
  const std::string paged = test_support::ReadFile(box.work / "paged.txt");
  const size_t first = paged.find("\n Statistics\n");
  EXPECT_NE(first, std::string::npos) << paged;
  EXPECT_NE(paged.find("\n Statistics\n", first + 1), std::string::npos) << outcome.out;
  EXPECT_THAT(outcome.out, Not(HasSubstr("failed to get statistics")));
  EXPECT_THAT(outcome.out, HasSubstr("Exiting tool\n"));
  EXPECT_THAT(outcome.leftovers, testing::IsEmpty());
}

}  // namespace
