// The real tool against the simulated hosts: how it finds the agent and the
// tuning service on an embedded host, a Docker host and a Kubernetes cluster,
// what reaches the service, what runs, and how it fails to start.
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "sandbox.h"
#include "sim_env.h"

namespace {

namespace fs = std::filesystem;
using testing::AllOf;
using testing::Contains;
using testing::EndsWith;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;
using testing::UnorderedElementsAreArray;
using Calls = std::vector<std::vector<std::string>>;

// The policy is read with cat from this path in all three environments, and the expected calls
// compare it whole. MissingProgramFailsTheStart spells the same path out in its expected text, so
// a change here needs one there too.
const std::string kPolicyPath = "/etc/qv/conf/rules/rules.policy";
using e2e::kWelcome;
// One argument of docker inspect, without shell quotes, because the calls are recorded argument by
// argument. The template prints the address of each network on a line of its own.
const std::string kInspect = "--format={{range .NetworkSettings.Networks}}{{println .IPAddress}}{{end}}";
// Asset ids as they must look inside a URL path: "admin/portal" becomes admin%2Fportal, since a
// bare slash would start a new path segment, and the space in "legacy billing" becomes %20.
const std::vector<std::string> kDemoStatisticsPaths = {
    "/api/v2/assets/shop-frontend/statistics", "/api/v2/assets/api-gateway/statistics",
    "/api/v2/assets/admin%2Fportal/statistics", "/api/v2/assets/legacy%20billing/statistics"};
// Compared byte for byte, so the order of keys and assets counts as well. In the body the ids
// stand unescaped, unlike in the paths above.
const std::string kProcessTableBody =
    R"([{"mgmtId":"shop-frontend","intelligenceId":""},{"mgmtId":"api-gateway","intelligenceId":""},)"
    R"({"mgmtId":"admin/portal","intelligenceId":""},{"mgmtId":"legacy billing","intelligenceId":""}])";

// The env argument is the name shown to the operator, "Docker" or "Kubernetes", not the option
// value "docker" or "k8s". Callers compare the whole standard output with it, so a single extra
// line fails them.
std::string failedStart(const std::string& env) {
  return "Exiting tool\nFailed to run CLI:\n  Tool failed to connect to " + env +
         " agent\n  Check tool arguments\n  Run with -help for more info\n";
}

// The calls of one program, without the program's name.
Calls callsOf(const Calls& all, const std::string& program) {
  Calls out;
  for (const auto& c : all) {
    // For example {"docker", "ps"} becomes {"ps"} when docker is asked for. The order of the calls
    // is kept, and an empty result means that the program never ran.
    if (!c.empty() && c[0] == program) out.emplace_back(c.begin() + 1, c.end());
  }
  return out;
}

// The fixture joins one simulated host with one sandbox per test. A test picks a scenario on sim,
// runs the tool through exec(), then compares the output, the requests the service recorded and
// the programs that were called.
class Environments : public testing::Test {
 protected:
  void SetUp() override {
    // A skip here returns with sim still null. That does no harm, because googletest does not run
    // the test body after a skip in SetUp.
    if (auto why = e2e::SimEnv::Unavailable()) GTEST_SKIP() << *why;
    // The options are read at this point, so a derived fixture has to change them in its
    // constructor; a change in a test body comes too late.
    sim = std::make_unique<e2e::SimEnv>(options);
  }

  // A caller passes a Run to preset variables, held ports or a signal. Its args, input and time
  // limit are overwritten here, so setting those in the Run has no effect.
  e2e::Outcome exec(std::vector<std::string> args, std::string input, e2e::Run run = {}) {
    run.args = std::move(args);
    run.input = std::move(input);
    run.timeLimit = std::chrono::seconds(25);
    sim->Apply(run);
    auto outcome = box.Exec(run);
    // EXPECT rather than ASSERT, because ASSERT needs a function that returns void. The caller's
    // own checks therefore still run after a failure here.
    EXPECT_EQ(outcome.setupError, "");
    EXPECT_FALSE(outcome.timedOut) << outcome.out;
    return outcome;
  }

  // The service answered the statistics of every demo asset, each request
  // marked for the local tenant and the trigger sent without a content type.
  void expectDemoStatisticsServed() const {
    auto requests = sim->Requests();
    // Guards the requests[0] below. ASSERT leaves just this helper, so the calling test goes on
    // with its remaining checks.
    ASSERT_FALSE(requests.empty()) << sim->ServiceLog();
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, "/api/v2/process-table");
    EXPECT_EQ(requests[0].body, kProcessTableBody);
    EXPECT_FALSE(requests[0].headers.contains("Content-Type"));
    std::vector<std::string> gets;
    for (const auto& r : requests) {
      EXPECT_EQ(r.headers.at("X-Tenant-Id"), "local") << r.path;
      // Just the GETs are gathered, which leaves out the POST that triggers the process table. The
      // comparison below also counts: an asset asked twice or left out fails it, so a test may
      // open the statistics once at most.
      if (r.method == "GET") gets.push_back(r.path);
    }
    // The assets are asked at once: their requests come in any order.
    EXPECT_THAT(gets, UnorderedElementsAreArray(kDemoStatisticsPaths));
  }

  // The heading must follow the progress line directly, so an error message printed between them
  // fails the check. The ids appear here as the operator knows them, unescaped.
  static void expectDemoStatisticsShown(const std::string& out) {
    EXPECT_THAT(out, HasSubstr("Getting statistics...\n\n Statistics\n==============\n"));
    for (const char* asset : {"shop-frontend", "api-gateway", "admin/portal", "legacy billing"}) {
      EXPECT_THAT(out, HasSubstr(std::string("Asset Id           : ") + asset + "\n"));
    }
    EXPECT_THAT(out, HasSubstr("Learning Status    : Collecting data\n"));
  }

  e2e::SimOptions options;
  e2e::Sandbox box;
  std::unique_ptr<e2e::SimEnv> sim;
};

// ---------------------------------------------------------------- embedded

struct EmbeddedCase {
  // Becomes the suffix of the test's name, so it must be unique within the suite and hold nothing
  // but letters and digits.
  std::string name;
  std::vector<std::string> args;
  // True passes the service's address in TUNING_HOST, false as the -tuning-host option. The
  // address is known only once sim exists, so the table of cases cannot hold it.
  bool hostInVariable;
  Calls calls;  // what ran, in order
};

// Googletest finds this function by argument-dependent lookup and prints the case by its name in
// failure messages, instead of dumping its bytes.
void PrintTo(const EmbeddedCase& c, std::ostream* os) { *os << c.name; }

class Embedded : public Environments, public testing::WithParamInterface<EmbeddedCase> {};

TEST_P(Embedded, ReadsThePolicyThroughCatAndServesEveryAsset) {
  const auto& c = GetParam();
  sim->UseScenario("embedded");
  auto args = c.args;
  e2e::Run run;
  if (c.hostInVariable) run.env["TUNING_HOST"] = sim->Host();
  else args.insert(args.end(), {"-tuning-host", sim->Host()});
  // The answer "1" opens the statistics and "q" leaves the menu, which gives the regular end with
  // status 0.
  auto outcome = exec(args, "1\nq\n", run);

  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_THAT(outcome.out, AllOf(HasSubstr(kWelcome), EndsWith("Exiting tool\n")));
  expectDemoStatisticsShown(outcome.out);
  expectDemoStatisticsServed();
  // An exact comparison: the policy is read once for all four assets, and any further program the
  // tool ran would fail the test.
  EXPECT_EQ(sim->Calls(), c.calls);
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, Embedded,
    testing::Values(EmbeddedCase{"TuningHostVariable", {"-env", "embedded"}, true, {{"cat", kPolicyPath}}},
                    EmbeddedCase{"TuningHostOption", {"-env", "embedded"}, false, {{"cat", kPolicyPath}}},
                    // Kubernetes and Docker are probed first; their programs are missing here.
                    EmbeddedCase{"Detected",
                                 {},
                                 true,
                                 {{"helm", "list", "-A"}, {"docker", "ps"}, {"veskctl", "-s"}, {"cat", kPolicyPath}}}),
    [](const auto& info) { return info.param.name; });

// ---------------------------------------------------------------- Docker

TEST_F(Environments, DockerWithAgentAndHostGivenRunsNoSearch) {
  sim->UseScenario("docker");
  auto outcome = exec({"-env", "docker", "-agent", "demo-agent", "-tuning-host", sim->Host()}, "1\nq\n");
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  expectDemoStatisticsShown(outcome.out);
  expectDemoStatisticsServed();
  // With both names given, reading the policy inside the container is the one call left: no docker
  // ps and no docker inspect.
  EXPECT_EQ(sim->Calls(), (Calls{{"docker", "exec", "demo-agent", "cat", kPolicyPath}}));
}

// Without options the tool finds the agent and the tuning container itself
// and talks to port 80 of the address docker inspect prints.
class DockerDiscovery : public Environments {
 protected:
  DockerDiscovery() { options.port = 80; }
};

TEST_F(DockerDiscovery, FindsAgentAndTuningContainerAndReachesPort80) {
  sim->UseScenario("docker");
  auto outcome = exec({}, "1\nq\n");
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  expectDemoStatisticsShown(outcome.out);
  expectDemoStatisticsServed();
  // The probing stops at the first hit: helm finds nothing, docker ps shows the agent, and veskctl
  // is not tried. The order and the repeated docker ps are part of the expectation.
  EXPECT_EQ(sim->Calls(), (Calls{{"helm", "list", "-A"},
                                 {"docker", "ps"},  // the probe
                                 {"docker", "ps"},  // the agent container
                                 {"docker", "exec", sim::kAgentContainer, "cat", kPolicyPath},
                                 {"docker", "ps"},  // the tuning container
                                 {"docker", "inspect", kInspect, sim::kTuningContainer}}));
  EXPECT_THAT(box.ReadLog(), HasSubstr("sending http://127.0.0.1/api/v2/process-table"));
}

TEST_F(DockerDiscovery, DetectedAddressWithoutServiceIsReportedInTheMenu) {
  // Makes docker inspect report another loopback address, at which the simulated service does not
  // answer. Discovery itself succeeds, so the failure shows up only when the statistics are
  // opened.
  sim->UseScenario("docker", {"--tuning-ip", "127.0.0.2"});
  auto outcome = exec({"-env", "docker"}, "1\nq\n");
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_THAT(outcome.out, HasSubstr("Getting statistics...\ncannot get statistics, "));
  EXPECT_THAT(outcome.out, HasSubstr("Failed to call logs process table"));
  // The leading space and the capital letter tell the heading from the progress line "Getting
  // statistics...", which is printed in this case too.
  EXPECT_THAT(outcome.out, Not(HasSubstr(" Statistics\n")));
  EXPECT_THAT(outcome.out, EndsWith("Q. Quit\n\nExiting tool\n"));
  EXPECT_THAT(sim->Requests(), IsEmpty());
  EXPECT_THAT(box.ReadLog(), HasSubstr("sending http://127.0.0.2/api/v2/process-table"));
}

// ---------------------------------------------------------------- Kubernetes

class Kubernetes : public Environments {
 protected:
  // The forwarding the tool started, and that it carried the statistics.
  void expectForwardedOn(int port, const e2e::Outcome& outcome) {
    // The last argument pairs the local port with the pod's port, such as "9999:80". The log check
    // below shows that the requests went through that local end, and the leftovers check that
    // kubectl ended with the tool.
    auto kubectl = callsOf(sim->Calls(), "kubectl");
    EXPECT_THAT(kubectl, Contains(std::vector<std::string>{"port-forward", sim::kTuningPod, "-n",
                                                            e2e::kSimNamespace, std::to_string(port) + ":80"}));
    EXPECT_THAT(box.ReadLog(), HasSubstr("sending http://localhost:" + std::to_string(port) + "/api/v2/"));
    expectDemoStatisticsShown(outcome.out);
    expectDemoStatisticsServed();
    EXPECT_THAT(outcome.leftovers, IsEmpty());
  }
};

TEST_F(Kubernetes, DiscoversPodsAndForwardsThroughTheFirstFreePort) {
  sim->UseScenario("k8s");
  auto outcome = exec({}, "1\nq\n");
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_THAT(outcome.out, EndsWith("Exiting tool\n"));
  auto calls = sim->Calls();
  // Guards the indexing below. The first five calls are checked in place; the sixth, the
  // port-forward, is left to expectForwardedOn.
  ASSERT_GE(calls.size(), 6u);
  EXPECT_EQ(calls[0], (std::vector<std::string>{"helm", "list", "-A"}));
  EXPECT_EQ(calls[1][1], "get");
  EXPECT_EQ(calls[1][3], "--all-namespaces");  // the agent found by its image
  EXPECT_EQ(calls[2], (std::vector<std::string>{"kubectl", "get", "pods", "-A"}));  // its namespace
  EXPECT_EQ(calls[3], (std::vector<std::string>{"kubectl", "-n", e2e::kSimNamespace, "exec", sim::kAgentPod,
                                                "--", "cat", kPolicyPath}));
  EXPECT_EQ(calls[4], (std::vector<std::string>{"kubectl", "get", "pods", "-n", e2e::kSimNamespace}));
  // Docker is not probed once helm has settled the environment.
  EXPECT_THAT(callsOf(calls, "docker"), IsEmpty());
  EXPECT_THAT(box.ReadLog(), HasSubstr("Found free port to use, port: 9999"));
  expectForwardedOn(9999, outcome);
  EXPECT_THAT(box.ReadLog(), HasSubstr("Communication with background process is terminated"));
}

// The local port, free when the tool can bind it itself; busy ports are held
// by a listener that is not kubectl.
struct PortCase {
  std::string name;
  std::vector<std::string> args;
  // Held during the run through holdPorts, so that the tool finds them taken.
  std::vector<int> busy;
  int chosen;
  std::string logged;
};

void PrintTo(const PortCase& c, std::ostream* os) { *os << c.name; }

class KubernetesPort : public Kubernetes, public testing::WithParamInterface<PortCase> {};

TEST_P(KubernetesPort, ForwardsThroughTheChosenPort) {
  const auto& c = GetParam();
  sim->UseScenario("k8s");
  e2e::Run run;
  run.holdPorts = c.busy;
  auto outcome = exec(c.args, "1\nq\n", run);
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_THAT(box.ReadLog(), HasSubstr(c.logged));
  expectForwardedOn(c.chosen, outcome);
  // The probe of the environment would begin with helm, so the absence of helm shows that it was
  // skipped.
  EXPECT_THAT(callsOf(sim->Calls(), "helm"), IsEmpty());  // -env k8s or -port: no probe
}

// The scan starts at 9999 and goes down: with 9999 held it picks 9998. A free given port, 9995, is
// used without a scan. When 9995 is busy the scan still starts at 9999, not next to 9995, which is
// why GivenBusy holds both ports and again ends at 9998.
INSTANTIATE_TEST_SUITE_P(
    Ports, KubernetesPort,
    testing::Values(PortCase{"FirstBusy", {"-env", "k8s"}, {9999}, 9998, "Found free port to use, port: 9998"},
                    PortCase{"Given", {"-port", "9995"}, {}, 9995, "provided port: 9995 is available"},
                    // A busy given port is dropped silently (an empty log line) for the scan.
                    PortCase{"GivenBusy", {"-port", "9995"}, {9995, 9999}, 9998, ": \nINFO: "}),
    [](const auto& info) { return info.param.name; });

TEST_F(Kubernetes, HelmReleaseWinsOverAgentContainer) {
  sim->UseScenario("docker");
  // Taken before the switch to the "k8s" scenario, which brings its own set of programs. The host
  // built below then has a helm release and a Docker agent at once.
  auto docker = sim->Programs()["docker"];
  sim->UseScenario("k8s");
  auto both = sim->Programs();
  both["docker"] = docker;
  sim->SetPrograms(both);
  auto outcome = exec({}, "q\n");
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_THAT(callsOf(sim->Calls(), "docker"), IsEmpty());
  EXPECT_THAT(box.ReadLog(), HasSubstr("Agent is running on kubernetes environment"));
}

// A stop signal (interrupt, termination, hang-up, quit) while the forwarding
// runs ends the tool at once, with status 1 and without the exit line, and
// the forwarding with it. The same on a terminal: signals_test.cpp.
class KubernetesSignal : public Kubernetes, public testing::WithParamInterface<int> {};

TEST_P(KubernetesSignal, EndsToolAndForwarding) {
  sim->UseScenario("k8s");
  e2e::Run run;
  // The heading appears after the statistics have come through the forwarding, so kubectl is
  // surely running when the signal is sent.
  run.signalWhen = " Statistics\n";
  run.signal = GetParam();
  auto outcome = exec({"-env", "k8s"}, "1\n", run);
  // Checked first because the end of the input gives status 1 as well; the status alone would not
  // show that a signal was sent.
  ASSERT_TRUE(outcome.signalled);
  EXPECT_EQ(outcome.status, 1) << "signal " << outcome.signal << "\n" << outcome.err;
  EXPECT_THAT(outcome.out, Not(HasSubstr("Exiting tool")));
  EXPECT_THAT(outcome.leftovers, IsEmpty());
  EXPECT_THAT(box.ReadLog(), HasSubstr("Communication with background process is terminated"));
}

// The end of the input is a fatal stop; the forwarding must not outlive it.
TEST_F(Kubernetes, EndOfInputStopsTheForwardingToo) {
  sim->UseScenario("k8s");
  // No "q" follows the "1", so the menu meets the end of the input after it has shown the
  // statistics.
  auto outcome = exec({"-env", "k8s"}, "1\n");
  EXPECT_EQ(outcome.status, 1);
  EXPECT_THAT(outcome.err, HasSubstr("Can't read user answer EOF"));
  EXPECT_THAT(outcome.out, AllOf(HasSubstr(" Statistics\n"), Not(HasSubstr("Exiting tool"))));
  EXPECT_THAT(outcome.leftovers, IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Signals, KubernetesSignal, testing::Values(SIGINT, SIGTERM, SIGHUP, SIGQUIT),
                         [](const auto& info) {
                           // Maps the numbers to readable test names. The default stands for
                           // SIGQUIT, the one value left; a further signal needs its own case, or
                           // two tests would both be called "Quit".
                           switch (info.param) {
                             case SIGINT: return "Interrupt";
                             case SIGTERM: return "Termination";
                             case SIGHUP: return "HangUp";
                             default: return "Quit";
                           }
                         });

// ---------------------------------------------------------------- values that look like shell code

struct InjectionCase {
  std::string name;
  std::string env;     // the scenario
  std::string option;  // the option that carries the value
  std::string code;    // shell code around a touch of the marker file: X stands for the touch
  // The tuning pod's name is not used until the statistics need the forwarding, so that case must
  // answer "1" first. The other values are already used while the tool starts.
  std::string input;
};

void PrintTo(const InjectionCase& c, std::ostream* os) { *os << c.name; }

class Injection : public Environments, public testing::WithParamInterface<InjectionCase> {};

TEST_P(Injection, ValueReachesTheProgramAsOneArgument) {
  const auto& c = GetParam();
  sim->UseScenario(c.env);
  if (c.env == "k8s") {
    // Any pod forwards, so a strange tuning pod name gets as far as the forwarding.
    auto programs = sim->Programs();
    for (auto& rule : programs["kubectl"]) {
      // Cutting the prefix to its first word lets this rule match whatever pod name follows.
      if (rule.contains("forward_to")) rule["prefix"] = nlohmann::json::array({"port-forward"});
    }
    sim->SetPrograms(programs);
  }
  const fs::path marker = box.root / "pwned";
  std::string value = c.code;
  // Turns "x; X" into "x; touch <root>/pwned", with the sandbox's root. Only the first X is
  // replaced, and a code without one would make replace throw.
  value.replace(value.find('X'), 1, "touch " + marker.string());
  std::vector<std::string> args{"-env", c.env, c.option, value};
  // Giving the host spares the Docker cases the search for the tuning container.
  if (c.env == "docker") args.insert(args.end(), {"-tuning-host", sim->Host()});
  // The exit status is left unchecked: an agent or namespace that does not exist may well fail the
  // start, and that is not the point here.
  auto outcome = exec(args, c.input);

  EXPECT_FALSE(fs::exists(marker));
  bool literal = false;
  // The whole argument must equal the value; one split at its spaces would not match. This is
  // needed beside the marker check, since a value that the tool never used would leave no marker
  // either.
  for (const auto& call : sim->Calls()) literal = literal || std::ranges::find(call, value) != call.end();
  EXPECT_TRUE(literal) << "no program received " << value;
}

// The codes cover different ways into a shell: a command separator, both forms of command
// substitution, and a quote that would close a single-quoted string around the value.
INSTANTIATE_TEST_SUITE_P(
    Values, Injection,
    testing::Values(InjectionCase{"DockerAgentCommand", "docker", "-agent", "x; X", "q\n"},
                    InjectionCase{"DockerAgentSubstitution", "docker", "-agent", "$(X)", "q\n"},
                    InjectionCase{"KubernetesNamespaceCommand", "k8s", "-namespace", "x; X", "q\n"},
                    InjectionCase{"KubernetesNamespaceSubstitution", "k8s", "-namespace", "`X`", "q\n"},
                    InjectionCase{"KubernetesAgentPod", "k8s", "-agent", "p' && X && '", "q\n"},
                    InjectionCase{"KubernetesTuningPod", "k8s", "-tuning-host", "$(X)", "1\nq\n"}),
    [](const auto& info) { return info.param.name; });

// ---------------------------------------------------------------- failed starts

struct PolicyCase {
  std::string name;
  std::string policy;
  std::string reason;  // in the log only
};

void PrintTo(const PolicyCase& c, std::ostream* os) { *os << c.name; }

class BadPolicy : public Environments, public testing::WithParamInterface<PolicyCase> {};

TEST_P(BadPolicy, DockerStartFailsWithHintsAndReasonInLog) {
  const auto& c = GetParam();
  sim->UseScenario("docker");
  auto programs = sim->Programs();
  for (auto& rule : programs["docker"]) {
    // Replaces what cat prints inside the container, so the tool reads the case's policy. Rules
    // without "args" are passed over, and docker ps keeps its answer.
    if (rule.contains("args") && rule["args"][0] == "exec") rule["stdout"] = c.policy;
  }
  sim->SetPrograms(programs);
  auto outcome = exec({"-env", "docker", "-agent", "demo-agent", "-tuning-host", sim->Host()}, "q\n");
  EXPECT_EQ(outcome.status, 1);
  // The whole output is compared, which shows that the operator gets the hints but not the reason;
  // that is looked for in the log below.
  EXPECT_EQ(outcome.out, kWelcome + failedStart("Docker"));
  EXPECT_THAT(box.ReadLog(), AllOf(HasSubstr("Failed to initialize the tool: "), HasSubstr(c.reason)));
  // The policy is read before the service is contacted, so a bad one stops the tool without a
  // single request.
  EXPECT_THAT(sim->Requests(), IsEmpty());
}

// The first policy is not JSON at all. The other two parse but hold a wrong type, text for a
// number and an object for a list, and there the log must name the field concerned.
INSTANTIATE_TEST_SUITE_P(
    Policies, BadPolicy,
    testing::Values(PolicyCase{"NotJson", "rules: none\n", "syntax error"},
                    PolicyCase{"PriorityAsText",
                               R"({"rulebase":{"rulesConfig":[{"assetId":"a1","priority":"1"}]}})", "priority"},
                    PolicyCase{"RulesNotAList", R"({"rulebase":{"rulesConfig":{"assetId":"a1"}}})",
                               "rulesConfig"}),
    [](const auto& info) { return info.param.name; });

TEST_F(Environments, MissingProgramFailsTheStart) {
  sim->UseScenario("embedded");  // no kubectl on this host
  auto outcome = exec({"-env", "k8s"}, "q\n");
  EXPECT_EQ(outcome.status, 1);
  // Unlike a bad policy, a failed read also shows the path and the program's own complaint, ahead
  // of the usual hints.
  EXPECT_EQ(outcome.out, kWelcome +
                             "\nFailed to get rules file: /etc/qv/conf/rules/rules.policy kubectl: not installed in "
                             "this simulated environment\n\n" +
                             failedStart("Kubernetes"));
  // 127 is the status by which shells report a command that was not found.
  EXPECT_THAT(box.ReadLog(), HasSubstr("Failed to initialize the tool: exit status 127"));
}

// ---------------------------------------------------------------- the service fails

struct FaultCase {
  std::string name;
  // A JSON list. An entry without an "asset" applies to the endpoint for each asset, as
  // EveryAssetStatistics relies on.
  std::string faults;
  std::vector<std::string> shown;     // in standard output
  std::vector<std::string> notShown;  // not in standard output
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class ServiceFault : public Environments, public testing::WithParamInterface<FaultCase> {};

TEST_P(ServiceFault, MenuReportsAndToolGoesOn) {
  const auto& c = GetParam();
  sim->UseScenario("embedded");
  sim->SetFaults(c.faults);
  e2e::Run run;
  run.env["TUNING_HOST"] = sim->Host();
  auto outcome = exec({"-env", "embedded"}, "1\nq\n", run);
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  for (const auto& text : c.shown) EXPECT_THAT(outcome.out, HasSubstr(text));
  for (const auto& text : c.notShown) EXPECT_THAT(outcome.out, Not(HasSubstr(text)));
  // The menu comes up once more after the failure and still takes the "q", so a failing service
  // does not end the tool.
  EXPECT_THAT(outcome.out, EndsWith("Q. Quit\n\nExiting tool\n"));
}

// One failing asset of four leaves three shown, followed by the count "1 of 4". If all four fail,
// a single error names shop-frontend, the first in the list, whatever order the requests arrive
// in. A failing process table stops the view before any asset is shown.
INSTANTIATE_TEST_SUITE_P(
    Faults, ServiceFault,
    testing::Values(
        // One asset fails: the others are shown.
        FaultCase{"OneAssetStatistics",
                  R"([{"endpoint":"statistics","asset":"admin/portal","status":503,"body":"down"}])",
                  {"Asset Id           : shop-frontend\n", "Asset Id           : legacy billing\n",
                   "Recommendation     : Keep Learning\n1 of 4 assets could not be read (see the log)\n"},
                  {"Asset Id           : admin/portal\n"}},
        FaultCase{"EveryAssetStatistics",
                  R"([{"endpoint":"statistics","status":404,"body":"gone"}])",
                  {"Getting statistics...\ncannot get statistics, failed to get statistics, 4 of 4 assets could "
                   "not be read, first asset shop-frontend:\n",
                   "return non ok response code: 404, body: gone"},
                  {"Asset Id", "no statistics data"}},
        FaultCase{"ProcessTable",
                  R"([{"endpoint":"process-table","status":500,"body":"busy"}])",
                  {"cannot get statistics, ", "Failed to call logs process table",
                   "return non ok response code: 500, body: busy"},
                  {"Asset Id"}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
