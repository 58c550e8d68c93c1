// Standard output that cannot be written, with the real binary: a reader that
// leaves ("| head -1") while answers keep coming, a full disk, a closed
// stream. The tool stops at once with status 1, sends nothing more and leaves
// nothing running; a reader that left is no error worth a word, the others
// are said on standard error.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "sandbox.h"
#include "sim_env.h"

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

// The first suggestion of shop-frontend in the demo data.
using e2e::kLoginEvent;

class OutputFails : public testing::Test {
 protected:
  void SetUp() override {
    if (auto why = e2e::SimEnv::Unavailable()) GTEST_SKIP() << *why;
    sim = std::make_unique<e2e::SimEnv>();
    sim->UseScenario("embedded");
  }

  // Runs script (the tool is "$TG_TOOL") in the embedded environment; it
  // leaves the tool's status in status.txt and its standard error in err.txt.
  e2e::Outcome run(const std::string& script, const std::string& input = "") {
    e2e::Run r;
    r.script = script;
    r.input = input;
    r.env["TUNING_HOST"] = sim->Host();
    r.timeLimit = std::chrono::seconds(30);
    sim->Apply(r);
    auto outcome = box.Exec(r);
    EXPECT_EQ(outcome.setupError, "");
    EXPECT_FALSE(outcome.timedOut) << "the tool did not stop; standard error:\n" << toolErr().substr(0, 2000);
    EXPECT_THAT(outcome.leftovers, IsEmpty());
    return outcome;
  }

  std::string toolStatus() const { return test_support::ReadFile(box.work / "status.txt"); }
  std::string toolErr() const { return test_support::ReadFile(box.work / "err.txt"); }

  e2e::Sandbox box;
  std::unique_ptr<e2e::SimEnv> sim;
};

// Answers keep coming ("yes 1") after the reader has gone, in the middle of
// the first statistics: the menus stop instead of fetching the statistics
// again and again, and say nothing.
TEST_F(OutputFails, MenusStopSilentlyWhenTheReaderLeaves) {
  auto outcome = run("yes 1 | { \"$TG_TOOL\" -env embedded 2>err.txt; echo $? >status.txt; } | head -20");
  EXPECT_TRUE(outcome.out.starts_with("Welcome to tarn-gate tuning tool!\n")) << outcome.out;
  EXPECT_EQ(std::count(outcome.out.begin(), outcome.out.end(), '\n'), 20);
  EXPECT_EQ(toolStatus(), "1\n");
  // At most the prompts: no complaint, and no end of input reached.
  const std::string err = toolErr();
  EXPECT_THAT(err, Not(HasSubstr("Cannot write")));
  EXPECT_THAT(err, Not(HasSubstr("Can't read user answer")));
  EXPECT_THAT(box.ReadLog(), HasSubstr("Standard output cannot be written, the tool stopped: broken pipe"));
}

// The command mode's report cut short while the logs are still being written.
TEST_F(OutputFails, CommandModeStopsSilentlyWhenTheReaderLeaves) {
  {
    std::ofstream csv(sim->Data() / "logs" / (kLoginEvent + ".csv"), std::ios::binary | std::ios::trunc);
    csv << "time,sourceIp,httpUriPath\n";
    for (int i = 0; i < 200000; ++i) csv << "2024-11-15T08:10:20Z,10.0.0." << i % 250 << ",/api/login/" << i << "\n";
  }
  auto outcome = run("{ \"$TG_TOOL\" -env embedded logs " + kLoginEvent +
                     " -o text 2>err.txt; echo $? >status.txt; } | head -1");
  EXPECT_EQ(outcome.out, "{\n");
  EXPECT_EQ(toolStatus(), "1\n");
  EXPECT_EQ(toolErr(), "");
}

struct WriteFailure {
  std::string name;
  std::string redirect;  // of the tool's standard output
  std::string args;      // after the environment's options
  std::string input;
  std::string said;      // on standard error
  bool sendsNothing;     // the failure shows before the first request
};

void PrintTo(const WriteFailure& c, std::ostream* os) { *os << c.name; }

class OutputCannotBeWritten : public OutputFails, public testing::WithParamInterface<WriteFailure> {};

// Nothing of the output can be written: the tool says so, ends with status 1
// and sends no request once it knows.
TEST_P(OutputCannotBeWritten, EndsWithStatus1AndSaysWhy) {
  const WriteFailure& c = GetParam();
  auto outcome = run("exec \"$TG_TOOL\" -env embedded " + c.args + " " + c.redirect, c.input);
  EXPECT_EQ(outcome.status, 1) << outcome.err;
  EXPECT_THAT(outcome.err, HasSubstr(c.said));
  EXPECT_THAT(outcome.err, Not(HasSubstr("Can't read user answer")));
  if (c.sendsNothing) {
    EXPECT_THAT(sim->Requests(), IsEmpty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Ways, OutputCannotBeWritten,
    testing::Values(
        WriteFailure{"MenusToAFullDisk", ">/dev/full", "", "1\n1\n1\nq\n",
                     "Cannot write to standard output: no space left on device\n", true},
        WriteFailure{"MenusWithStandardOutputClosed", ">&-", "", "1\n1\n1\nq\n",
                     "Cannot write to standard output: bad file descriptor\n", true},
        // The report is written once the statistics are in.
        WriteFailure{"StatsToAFullDisk", ">/dev/full", "stats", "",
                     "cannot write the report: write: no space left on device\n", false},
        WriteFailure{"StatsWithStandardOutputClosed", ">&-", "stats", "",
                     "cannot write the report: write: bad file descriptor\n", false}),
    [](const auto& info) { return info.param.name; });

}  // namespace
