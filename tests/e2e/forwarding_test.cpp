// The real tool's port forwarding in the simulated cluster: it needs neither
// sudo nor lsof, never takes another operator's forwarding for its own,
// reports a kubectl that fails at once, and replaces a lost forwarding
// without a wait.
#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "sandbox.h"
#include "sim_env.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::AllOf;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

constexpr const char* kMenuEnd = "Q. Quit\n";
constexpr const char* kStatistics = " Statistics\n";
constexpr const char* kOtherPod = "team-b-tuning-5d8f9c7b6-k2m4n";
constexpr auto kPatience = 10s;

std::vector<std::string> statisticsRequests(const std::vector<e2e::SimRequest>& requests) {
  std::vector<std::string> out;
  for (const auto& r : requests) {
    if (r.method == "GET" && r.path.ends_with("/statistics")) out.push_back(r.path);
  }
  return out;
}

// The ports the tool started kubectl port-forward on, in order.
std::vector<std::string> forwardedPorts(const e2e::SimEnv& sim) {
  std::vector<std::string> out;
  for (const auto& call : sim.Calls()) {
    if (call.size() == 6 && call[0] == "kubectl" && call[1] == "port-forward" && call[2] == sim::kTuningPod) {
      out.push_back(call[5]);
    }
  }
  return out;
}

std::string readProc(pid_t pid, const char* what) {
  return test_support::ReadFile(fs::path("/proc") / std::to_string(pid) / what);
}

// True once the process has ended (a zombie or gone).
bool ended(pid_t pid) {
  const std::string stat = readProc(pid, "stat");
  const auto close = stat.rfind(") ");
  return close == std::string::npos || stat.size() < close + 3 || stat[close + 2] == 'Z';
}

pid_t parentOf(pid_t pid) {
  const std::string stat = readProc(pid, "stat");
  const auto close = stat.rfind(") ");
  return close == std::string::npos ? -1 : static_cast<pid_t>(std::atol(stat.c_str() + close + 4));
}

bool waitUntil(const std::function<bool()>& done) {
  for (auto end = Clock::now() + kPatience; Clock::now() < end; std::this_thread::sleep_for(10ms)) {
    if (done()) return true;
  }
  return done();
}

class Forwarding : public testing::Test {
 protected:
  void SetUp() override {
    if (auto why = e2e::SimEnv::Unavailable()) GTEST_SKIP() << *why;
    sim = std::make_unique<e2e::SimEnv>();
    sim->UseScenario("k8s");
  }

  e2e::Outcome exec(e2e::Run run) {
    run.args = {"-env", "k8s"};
    run.timeLimit = 30s;
    sim->Apply(run);
    auto outcome = box.Exec(run);
    EXPECT_EQ(outcome.setupError, "");
    EXPECT_FALSE(outcome.timedOut) << outcome.out;
    return outcome;
  }

  // Another operator on the same host: team b's tuning service and a kubectl
  // port-forward to it on `port`, both started in the sandbox before the
  // tool. With later, that kubectl starts only at startOtherForwarding().
  void anotherOperator(e2e::Run& run, int port, bool later = false) {
    fs::create_directories(teamB);
    fs::copy(e2e::kDemoData, teamB / "data", fs::copy_options::recursive);
    nlohmann::json rule = {{"prefix", nlohmann::json::array({"port-forward", kOtherPod, "-n", "team-b"})},
                           {"forward_to_port_file", (teamB / "port").string()}};
    auto programs = sim->Programs();
    programs["kubectl"].insert(programs["kubectl"].begin(), rule);
    sim->SetPrograms(programs);
    const std::string b = teamB.string();
    run.prepare = "B='" + b + "'\n" + (e2e::kSimDir / "tarn-gate-sim-service").string() +
                  " --data \"$B/data\" --port-file \"$B/port\" --record \"$B/requests.jsonl\""
                  " >\"$B/service.log\" 2>&1 </dev/null &\n"
                  "echo $! >>\"$B/pids\"\n"
                  "i=0; until [ -s \"$B/port\" ]; do i=$((i+1)); [ $i -lt 400 ] || exit 1; sleep 0.02; done\n"
                  "(\n" +
                  (later ? "  until [ -e \"$B/go\" ]; do sleep 0.01; done\n" : "") +
                  "  exec kubectl port-forward " + kOtherPod + " -n team-b " + std::to_string(port) +
                  ":80 >\"$B/forward.out\" 2>&1 </dev/null\n"
                  ") &\n"
                  "echo $! >>\"$B/pids\"\n" +
                  (later ? "" : "i=0; until grep -q 'Forwarding from' \"$B/forward.out\" 2>/dev/null; do "
                                "i=$((i+1)); [ $i -lt 400 ] || exit 1; sleep 0.02; done\n");
    run.finish = "kill $(cat '" + b + "/pids') 2>/dev/null; true";
    otherPort = port;
  }

  void startOtherForwarding() {
    std::ofstream(teamB / "go") << "go\n";
    const std::string listening = "Forwarding from 127.0.0.1:" + std::to_string(otherPort);
    EXPECT_TRUE(waitUntil([&] { return test_support::ReadFile(teamB / "forward.out").find(listening) !=
                                       std::string::npos; }))
        << test_support::ReadFile(teamB / "forward.out");
  }

  // What team b's service received, one line per request.
  std::string teamBRequests() const { return test_support::ReadFile(teamB / "requests.jsonl"); }

  // Kills the tool's kubectl port-forward, as a lost connection or the
  // out-of-memory killer would, and waits until it (and the shell that ran
  // it, when that is another process) has ended.
  void killTheToolsForwarding() {
    const std::string ours = "TG_SIM_PIDS=" + (sim->Dir() / "pids").string();
    std::vector<pid_t> found;
    for (const auto& entry : fs::directory_iterator("/proc")) {
      const std::string name = entry.path().filename();
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      const pid_t pid = std::stoi(name);
      const std::string cmdline = readProc(pid, "cmdline");
      if (cmdline.find(std::string("port-forward") + '\0' + sim::kTuningPod) == std::string::npos) continue;
      if (readProc(pid, "environ").find(ours) == std::string::npos || ended(pid)) continue;
      if (cmdline.starts_with(std::string("kubectl") + '\0')) found.push_back(pid);
    }
    ASSERT_EQ(found.size(), 1u) << "the tool's forwarding is not running";
    const pid_t kubectl = found[0];
    const pid_t shell = parentOf(kubectl);
    const bool viaShell = readProc(shell, "cmdline").starts_with(std::string("/bin/sh") + '\0');
    ASSERT_EQ(::kill(kubectl, SIGKILL), 0);
    EXPECT_TRUE(waitUntil([&] { return ended(kubectl) && (!viaShell || ended(shell)); }));
  }

  e2e::Sandbox box;
  std::unique_ptr<e2e::SimEnv> sim;
  fs::path teamB = box.root / "team-b";
  int otherPort = 0;
};

// The real system's sudo and lsof are out of reach: PATH holds the simulated
// cluster's programs and grep and awk, nothing else.
TEST_F(Forwarding, NeedsNeitherSudoNorLsof) {
  const fs::path bin = box.root / "bin";
  fs::create_directories(bin);
  for (const char* program : {"grep", "awk"}) {
    for (const char* dir : {"/usr/bin", "/bin"}) {
      if (fs::exists(fs::path(dir) / program)) {
        fs::create_symlink(fs::path(dir) / program, bin / program);
        break;
      }
    }
  }
  e2e::Run run;
  run.basePath = bin.string();
  run.input = "1\nq\n";
  auto outcome = exec(run);

  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_THAT(outcome.out, AllOf(HasSubstr("Asset Id           : legacy billing\n"), Not(HasSubstr("got error"))));
  EXPECT_EQ(statisticsRequests(sim->Requests()).size(), 4u);
  EXPECT_THAT(box.ReadLog(), HasSubstr("Found free port to use, port: 9999"));
  EXPECT_THAT(forwardedPorts(*sim), ElementsAre("9999:80"));
  EXPECT_THAT(outcome.leftovers, IsEmpty());
}

// Team b's forwarding listens on 9999 when the tool starts: the tool takes
// the next port, and every request reaches its own service.
TEST_F(Forwarding, AnotherOperatorsForwardingIsNeverTaken) {
  e2e::Run run;
  anotherOperator(run, 9999);
  run.input = "1\nq\n";
  auto outcome = exec(run);

  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_THAT(outcome.out, HasSubstr("Asset Id           : legacy billing\n"));
  EXPECT_THAT(box.ReadLog(), HasSubstr("Found free port to use, port: 9998"));
  EXPECT_THAT(forwardedPorts(*sim), ElementsAre("9998:80"));
  EXPECT_EQ(statisticsRequests(sim->Requests()).size(), 4u);
  EXPECT_EQ(teamBRequests(), "") << "team b's service was asked";
  EXPECT_THAT(outcome.leftovers, IsEmpty());
}

TEST_F(Forwarding, AKubectlThatFailsAtOnceIsReportedWithinThreeSeconds) {
  nlohmann::json rule = {
      {"prefix", nlohmann::json::array({"port-forward"})},
      {"stderr", "error: unable to forward port because pod is not running. Current status=Pending\n"},
      {"status", 1}};
  auto programs = sim->Programs();
  programs["kubectl"].insert(programs["kubectl"].begin(), rule);
  sim->SetPrograms(programs);
  Clock::time_point asked, told;
  e2e::Run run;
  run.steps = {{kMenuEnd, [&] { asked = Clock::now(); }, "1\n"},
               {"ended before it was ready", [&] { told = Clock::now(); }, ""},
               {kMenuEnd, nullptr, "q\n"}};
  auto outcome = exec(run);

  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_THAT(outcome.out, HasSubstr("ended before it was ready, stderr: error: unable to forward port because pod "
                                     "is not running. Current status=Pending"));
  EXPECT_LT(told - asked, 3s);
  EXPECT_THAT(forwardedPorts(*sim), ElementsAre("9999:80"));  // the port was free: no other is tried
  EXPECT_THAT(sim->Requests(), IsEmpty());
  EXPECT_THAT(outcome.leftovers, IsEmpty());
}

// The tool's forwarding is killed after the first view. The next view
// starts a new one at once: on the same port when it is free, else on the
// next one, but never through the forwarding that took the port.
struct LostCase {
  std::string name;
  bool taken;
  std::string logged;
  std::vector<std::string> ports;
};

void PrintTo(const LostCase& c, std::ostream* os) { *os << c.name; }

class LostForwarding : public Forwarding, public testing::WithParamInterface<LostCase> {};

TEST_P(LostForwarding, IsReplacedWithinThreeSeconds) {
  const auto& c = GetParam();
  e2e::Run run;
  anotherOperator(run, 9999, true);
  Clock::time_point asked, shown;
  run.steps = {{kMenuEnd, nullptr, "1\n"},
               {kStatistics, nullptr, ""},
               {kMenuEnd,
                [&] {
                  killTheToolsForwarding();
                  if (c.taken) startOtherForwarding();
                  asked = Clock::now();
                },
                "1\n"},
               {kStatistics, [&] { shown = Clock::now(); }, ""},
               {kMenuEnd, nullptr, "q\n"}};
  auto outcome = exec(run);

  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_LT(shown - asked, 3s);
  const std::string log = box.ReadLog();
  EXPECT_THAT(log, AllOf(HasSubstr("port forwarding on port 9999 has ended"), HasSubstr(c.logged)));
  EXPECT_EQ(forwardedPorts(*sim), c.ports);
  EXPECT_THAT(outcome.out, Not(HasSubstr("timeout")));
  EXPECT_EQ(statisticsRequests(sim->Requests()).size(), 8u) << "both views read every asset";
  EXPECT_EQ(teamBRequests(), "") << "team b's service was asked";
  EXPECT_THAT(outcome.leftovers, IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Ports, LostForwarding,
    testing::Values(LostCase{"PortLeftFree", false, "provided port: 9999 is available", {"9999:80", "9999:80"}},
                    LostCase{"PortTakenByAnother", true, "Found free port to use, port: 9998", {"9999:80", "9998:80"}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
