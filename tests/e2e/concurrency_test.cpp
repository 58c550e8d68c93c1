// The real tool asks the assets one after another (TARN_GATE_PARALLEL=1) and
// eight at once against a service whose answers are slow, failing,
// undecodable or missing: standard output, standard error and the log must
// be the same, in the order of the assets, in the menus and the command mode.
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "sandbox.h"
#include "sim_env.h"

namespace {

using testing::HasSubstr;

// The first asset answers last, so that the answers come in out of order.
const char* const kFaults = R"([
  {"endpoint": "statistics", "asset": "shop-frontend", "action": "slow", "delay_ms": 400},
  {"endpoint": "statistics", "asset": "api-gateway", "status": 503, "body": "service unavailable"},
  {"endpoint": "statistics", "asset": "admin/portal", "action": "slow", "delay_ms": 150},
  {"endpoint": "tuning", "asset": "shop-frontend", "action": "slow", "delay_ms": 400},
  {"endpoint": "tuning", "asset": "admin/portal", "action": "garbage"},
  {"endpoint": "tuning", "asset": "legacy billing", "action": "not-found"},
  {"endpoint": "review", "asset": "shop-frontend", "action": "slow", "delay_ms": 300},
  {"endpoint": "review", "asset": "api-gateway", "status": 500}
])";

struct Seen {
  std::string out;
  std::string err;
  std::vector<std::string> log;
};

// The log without what differs from run to run: the date and time of each
// line, the time since the last trigger, and the headers of the answers (they
// say how many more requests their connection may carry).
std::vector<std::string> logLines(const std::string& log) {
  static const std::regex stamp(R"(^(\w+: )\d{4}/\d\d/\d\d \d\d:\d\d:\d\d )");
  static const std::regex elapsed(R"(time from last trigger: .*)");
  std::vector<std::string> lines;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) {
    line = std::regex_replace(line, stamp, "$1");
    line = std::regex_replace(line, elapsed, "time from last trigger: ...");
    if (const size_t head = line.find(" {Status: "); head != std::string::npos) line.erase(head);
    lines.push_back(std::move(line));
  }
  return lines;
}

class OneOrEight : public testing::Test {
 protected:
  void SetUp() override {
    if (auto why = e2e::SimEnv::Unavailable()) GTEST_SKIP() << *why;
    sim = std::make_unique<e2e::SimEnv>();
    sim->SetFaults(kFaults);
    sim->UseScenario("embedded");
  }

  Seen run(const std::string& parallel, std::vector<std::string> args, const std::string& input) {
    e2e::Sandbox box;
    e2e::Run run;
    run.args = {"-env", "embedded"};
    run.args.insert(run.args.end(), args.begin(), args.end());
    run.input = input;
    run.env["TUNING_HOST"] = sim->Host();
    run.env["TARN_GATE_PARALLEL"] = parallel;
    run.env["TZ"] = "EET-2";
    run.timeLimit = std::chrono::seconds(25);
    sim->Apply(run);
    auto outcome = box.Exec(run);
    EXPECT_EQ(outcome.setupError, "");
    EXPECT_FALSE(outcome.timedOut) << outcome.out;
    return {outcome.out, outcome.err, logLines(box.ReadLog())};
  }

  void expectSame(std::vector<std::string> args, const std::string& input = "") {
    SCOPED_TRACE(args.empty() ? "menus" : args.front());
    const Seen one = run("1", args, input);
    const Seen eight = run("8", args, input);
    EXPECT_EQ(eight.out, one.out);
    EXPECT_EQ(eight.err, one.err);
    EXPECT_EQ(eight.log, one.log);
  }

  std::unique_ptr<e2e::SimEnv> sim;
};

TEST_F(OneOrEight, TheMenusShowAndLogTheSame) {
  // Statistics, decided suggestions, the suggestions and their all-assets list.
  expectSame({}, "1\n3\n2\n1\nb\nb\ny\nq\n");
}

TEST_F(OneOrEight, TheCommandsWriteAndLogTheSame) {
  expectSame({"stats"});
  expectSame({"stats", "-o", "json"});
  expectSame({"events", "-o", "json"});
  expectSame({"events", "-decided"});
  expectSame({"logs", "0b6d2f48-91ac-4c3e-b7d5-6e8f9a0b1c72", "-o", "csv"});
}

// What the sessions above compare is worth comparing: the faults show.
TEST_F(OneOrEight, TheFaultsReachTheOutput) {
  const Seen stats = run("8", {"stats"}, "");
  EXPECT_THAT(stats.err, HasSubstr("cannot get statistics for asset: api-gateway: request http://"));
  EXPECT_THAT(stats.out, HasSubstr("Asset Id           : shop-frontend\n"));
  const Seen menus = run("8", {}, "2\nq\n");
  EXPECT_THAT(menus.out, HasSubstr("1 of 4 assets could not be read (see the log)\n"));
}

// A value of TARN_GATE_PARALLEL that cannot be taken is said, and the
// default holds.
TEST(Parallel, AValueThatIsNoNumberFromOneTo64KeepsTheDefaultAndSaysSo) {
  if (auto why = e2e::SimEnv::Unavailable()) GTEST_SKIP() << *why;
  e2e::SimEnv sim;
  sim.UseScenario("embedded");
  for (const std::string value : {"0", "65", "eight", "-1"}) {
    e2e::Sandbox box;
    e2e::Run run;
    run.args = {"-env", "embedded", "stats"};
    run.env["TUNING_HOST"] = sim.Host();
    run.env["TARN_GATE_PARALLEL"] = value;
    sim.Apply(run);
    auto outcome = box.Exec(run);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_THAT(outcome.err, HasSubstr("TARN_GATE_PARALLEL is \"" + value +
                                       "\", not a whole number from 1 to 64: 16 requests at once are made\n"));
    EXPECT_THAT(outcome.out, HasSubstr("Asset Id           : legacy billing\n"));
  }
}

}  // namespace
