// Every way the operator can stop the tool in Kubernetes, on a real terminal:
// the interrupt and quit keys, closing the terminal, SIGTERM and SIGKILL,
// sent at the menu and while a request is under way. Whatever the way, the
// port forwarding and everything it started must be gone and its port free
// again, or a few such runs use up the whole forwarding range.
#include <signal.h>

#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "sandbox.h"
#include "sim_env.h"

namespace {

using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

const std::vector<int> kForwardingRange = {9999, 9998, 9997, 9996, 9995, 9994, 9993, 9992};
const std::string kPrompt = "[tarn-gate] choose option:";
const std::string kTerminated = "Communication with background process is terminated";

enum class Moment { menu, request };

struct SignalCase {
  std::string name;
  int signal;
  Moment moment;
};

void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

class KubernetesStop : public testing::TestWithParam<SignalCase> {
 protected:
  void SetUp() override {
    if (auto why = e2e::SimEnv::Unavailable()) GTEST_SKIP() << *why;
    sim = std::make_unique<e2e::SimEnv>();
    sim->UseScenario("k8s");
  }

  e2e::Sandbox box;
  std::unique_ptr<e2e::SimEnv> sim;
};

TEST_P(KubernetesStop, LeavesNothingRunningAndThePortFree) {
  const auto& c = GetParam();
  e2e::Run run;
  run.args = {"-env", "k8s"};
  run.terminal = true;
  run.signal = c.signal;
  run.checkPorts = kForwardingRange;
  run.timeLimit = std::chrono::seconds(25);
  if (c.moment == Moment::menu) {
    // The statistics came through the forwarding; the tool waits at the menu.
    run.input = "1\n";
    run.signalIf = [](const std::string& out) {
      auto shown = out.find(" Statistics\n");
      return shown != std::string::npos && out.find(kPrompt, shown) != std::string::npos;
    };
  } else {
    // The suggestions never come: the tool waits for those of every asset,
    // all four asked at once, when the signal comes.
    sim->SetFaults(R"([{"endpoint":"tuning","action":"hang"}])");
    run.input = "2\n";
    const auto requests = sim->Dir() / "requests.jsonl";
    run.signalIf = [requests](const std::string&) {
      const std::string seen = test_support::ReadFile(requests);
      size_t asked = 0;
      for (size_t at = seen.find("/tuning\""); at != std::string::npos; at = seen.find("/tuning\"", at + 1)) ++asked;
      return asked == 4;
    };
  }
  sim->Apply(run);
  auto outcome = box.Exec(run);

  ASSERT_EQ(outcome.setupError, "");
  ASSERT_TRUE(outcome.signalled) << outcome.out;
  EXPECT_FALSE(outcome.timedOut) << outcome.out;
  if (c.signal == SIGKILL) {
    EXPECT_EQ(outcome.signal, SIGKILL);
  } else {
    EXPECT_EQ(outcome.status, 1) << "ended by signal " << outcome.signal << "\n" << outcome.out;
    EXPECT_THAT(box.ReadLog(), HasSubstr(kTerminated));
  }
  EXPECT_THAT(outcome.leftovers, IsEmpty());
  EXPECT_THAT(outcome.busyPorts, IsEmpty());
  // The forwarding was up: the tool had used port 9999.
  EXPECT_THAT(box.ReadLog(), HasSubstr("sending http://localhost:9999/api/v2/"));
  // Nothing is printed once the operator has stopped the tool: not the exit
  // line, and no report of the request that the stopped forwarding cut off.
  EXPECT_THAT(outcome.out, Not(HasSubstr("Exiting tool")));
  EXPECT_THAT(outcome.out, Not(HasSubstr("there are no tuning events")));
  EXPECT_THAT(outcome.out, Not(HasSubstr("cannot get tuning")));
  EXPECT_THAT(outcome.out, Not(HasSubstr("Can't read user answer")));
}

std::vector<SignalCase> allCases() {
  const std::pair<const char*, int> signals[] = {{"InterruptKey", SIGINT}, {"Termination", SIGTERM},
                                                 {"TerminalClosed", SIGHUP}, {"QuitKey", SIGQUIT},
                                                 {"Kill", SIGKILL}};
  std::vector<SignalCase> cases;
  for (auto [name, sig] : signals) {
    cases.push_back({std::string(name) + "AtMenu", sig, Moment::menu});
    cases.push_back({std::string(name) + "DuringRequest", sig, Moment::request});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Signals, KubernetesStop, testing::ValuesIn(allCases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
