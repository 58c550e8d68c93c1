/*
 * Runs K8SAdapter against canned shell answers and compares the exact commands, log messages,
 * printed text and config values with what is expected. The Cluster fixture answers lsof probes
 * from a port table and kubectl searches from a script, and a started port-forward changes that
 * table, so the probes after a start see kubectl on the port. The adapter and the tests share
 * config: names and ports that the adapter finds are written there, and later calls use them
 * instead of searching again. Pauses are recorded and not slept, so the long waits cost no time.
 */
#include "tuning/k8s.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#include "fakes.h"

namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using tuning_test::FakeIO;
using tuning_test::Failed;
using tuning_test::LogCapture;
using tuning_test::Ok;

// ProbeFails stands for an lsof that could not run, which must not be mistaken for Free although
// both answers carry an error.
enum class Port { Free, Busy, Forwarded, ProbeFails };

// Tests compare this text with the recorded commands and the fixture reads the port from the same
// form, so all three change together.
std::string Probe(int64_t port) { return "sudo lsof -i:" + std::to_string(port) + " -V"; }

// What "sudo lsof -i:N -V" answers in each situation. A free port makes lsof
// fail, so the free answer carries an error too.
ports::ShellResult ProbeAnswer(Port state, int64_t port) {
  std::string p = std::to_string(port);
  switch (state) {
    // The message is on standard output here and on standard error for ProbeFails. The exit status
    // is the same, so the error alone cannot tell the two apart.
    case Port::Free:
      return Failed("lsof: Internet address not located: -i:" + p + "\n", "");
    case Port::Busy:
      return Ok("COMMAND PID USER FD TYPE NODE NAME\nnginx 7 root 6u IPv4 TCP *:" + p + " (LISTEN)\n");
    case Port::Forwarded:
      return Ok("COMMAND PID USER FD TYPE NODE NAME\nkubectl 42 root 8u IPv4 TCP localhost:" + p + " (LISTEN)\n");
    case Port::ProbeFails:
      return Failed("", "sudo: lsof: command not found\n");
  }
  return {};
}

// A cluster behind a recording shell: ports answer from a table (busy unless
// listed), other commands from a script, and a started port-forward makes
// its port show kubectl when `forwardingComesUp` is set.
class Cluster : public ::testing::Test {
 protected:
  void SetUp() override {
    io.onShell = [this](const std::string& command) -> ports::ShellResult {
      if (command.starts_with("sudo lsof -i:")) {
        // std::stoll stops at the first character that is not a digit, so "9999 -V" gives 9999.
        int64_t port = std::stoll(command.substr(std::string("sudo lsof -i:").size()));
        // find and not operator[], which would insert a missing port as the first enumerator,
        // Free, and so reverse the busy default.
        auto it = ports.find(port);
        return ProbeAnswer(it == ports.end() ? Port::Busy : it->second, port);
      }
      if (auto it = script.find(command); it != script.end()) return it->second;
      ADD_FAILURE() << "unexpected command: " << command;
      return Failed("", "unexpected");
    };
    io.onBackground = [this](const std::string& command) {
      // A start that failed must leave the table alone, otherwise the next probe would show a
      // kubectl that never ran.
      if (forwardingComesUp && !backgroundResult.err) {
        // Cuts the local port out from the right: in "... -n 'waf' 9999:80" the last ":80" follows
        // 9999 and the last blank before it precedes 9999. Blanks inside a quoted pod name are
        // never reached.
        auto colon = command.rfind(":80");
        auto blank = command.rfind(' ', colon);
        ports[std::stoll(command.substr(blank + 1, colon - blank - 1))] = Port::Forwarded;
      }
      return backgroundResult;
    };
    adapter.sleep = [this](std::chrono::milliseconds pause) { pauses.push_back(pause); };
  }

  std::vector<std::string> ProbesRun() const {
    std::vector<std::string> out;
    for (const auto& c : io.commands) {
      if (c.starts_with("sudo lsof")) out.push_back(c);
    }
    return out;
  }

  model::K8SConfig config;
  FakeIO io;
  RecordingOutput out;
  // Must stay below config, io and out: members are initialized in declaration order, and the
  // adapter is built from these three.
  tuning::K8SAdapter adapter{config, io, out};
  // This member does not hide the namespace of the same name: a name in front of :: is looked up
  // as a namespace or type only, so ports::ShellResult still works below.
  std::map<int64_t, Port> ports;
  std::map<std::string, ports::ShellResult> script;
  ports::ShellResult backgroundResult = Ok("");
  bool forwardingComesUp = true;
  std::vector<std::chrono::milliseconds> pauses;
  LogCapture log;
};

// With -A kubectl prints the namespace as the first column, so the pod name is $2. In a search
// limited by -n that column is absent and the name is $1.
constexpr const char* kSearchAll = "kubectl get pods -A | grep tuning | awk '{print $2}'";

TEST_F(Cluster, PodSearchScopesAndRecordsWhatItFinds) {
  script[kSearchAll] = Ok("  tuning-svc-7f9\n");
  auto pod = adapter.getPodNameTuning();
  ASSERT_TRUE(pod);
  EXPECT_EQ(*pod, "tuning-svc-7f9");
  EXPECT_EQ(config.TuningPodName, "tuning-svc-7f9");
  EXPECT_THAT(log.Messages(), ElementsAre("found tuning pod: tuning-svc-7f9"));

  // Known now: nothing runs again.
  ASSERT_TRUE(adapter.getPodNameTuning());
  EXPECT_EQ(io.commands.size(), 1u);

  // A known namespace narrows the search and is quoted, so the shell does not run $(id). Output
  // without a pod is a success with an empty name, not an error.
  model::K8SConfig inNamespace{.Namespace = "$(id)", .TuningPodName = "", .AgentPodName = "", .Port = 0};
  FakeIO other;
  other.onShell = [](const std::string&) { return Ok(""); };
  auto empty = tuning::K8SAdapter(inNamespace, other, out).getPodNameTuning();
  ASSERT_TRUE(empty);
  EXPECT_EQ(*empty, "");
  EXPECT_THAT(other.commands, ElementsAre("kubectl get pods -n '$(id)' | grep tuning | awk '{print $1}'"));
}

TEST_F(Cluster, SearchFailuresCarryTheShellErrorAndStandardError) {
  script[kSearchAll] = Failed("", "connection refused\n");
  auto pod = adapter.getPodNameTuning();
  ASSERT_FALSE(pod);
  EXPECT_EQ(pod.error().Plain(), "pod not found: exit status 1, stderr: connection refused: exit status 1");

  // The escape byte has to come back as the visible text \x1b, so that command output cannot
  // control the operator's terminal.
  script["kubectl get pods -A | grep 'x; touch /tmp/pwned' | awk '{print $1}'"] = Failed("", "denied\x1b[2J");
  auto ns = adapter.getPodNamespace("x; touch /tmp/pwned");
  ASSERT_FALSE(ns);
  EXPECT_EQ(ns.error().Plain(),
            "namespace for pod: x; touch /tmp/pwned not found. stderr: denied\\x1b[2J: exit status 1");
  EXPECT_EQ(config.Namespace, "");
  EXPECT_THAT(log.Messages(), IsEmpty());
}

TEST_F(Cluster, NamespaceSearchRunsOnlyWhenNoneIsKnown) {
  script["kubectl get pods -A | grep 'tuning-svc' | awk '{print $1}'"] = Ok("waf\n");
  auto ns = adapter.getPodNamespace("tuning-svc");
  ASSERT_TRUE(ns);
  EXPECT_EQ(*ns, "waf");
  EXPECT_EQ(config.Namespace, "waf");
  EXPECT_THAT(log.Messages(), ElementsAre("found namespace: waf, of pod: tuning-svc"));

  // The known namespace is kept even for a different pod name. The script has no entry for this
  // pod, so a search would also fail the test.
  ASSERT_TRUE(adapter.getPodNamespace("another"));
  EXPECT_EQ(io.commands.size(), 1u);
}

TEST_F(Cluster, PortChoice) {
  struct Case {
    const char* name;
    int64_t given;
    std::map<int64_t, Port> ports;
    int64_t chosen;  // -1: no port found
    std::vector<std::string> probes;
  };
  std::vector<std::string> allEight;
  for (int64_t p = 9999; p >= 9992; --p) allEight.push_back(Probe(p));
  std::vector<std::string> givenThenAll{Probe(8080)};
  givenThenAll.insert(givenThenAll.end(), allEight.begin(), allEight.end());
  // The range is 9999 down to 9992. Port 9991 is free in two cases to catch a scan that goes one
  // step too far: "all busy" must fail although 9991 could be had.
  const Case cases[] = {
      {"given free", 8080, {{8080, Port::Free}}, 8080, {Probe(8080)}},
      {"given busy", 8080, {{9999, Port::Free}}, 9999, {Probe(8080), Probe(9999)}},
      {"first free lower down", 0, {{9997, Port::Free}, {9991, Port::Free}}, 9997,
       {Probe(9999), Probe(9998), Probe(9997)}},
      {"last of the range", 0, {{9992, Port::Free}}, 9992, allEight},
      {"all busy", 0, {{9991, Port::Free}}, -1, allEight},
      {"given and all busy", 8080, {}, -1, givenThenAll},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous case may have stored its chosen port in config, which would count as the given
    // port here.
    config.Port = c.given;
    ports = c.ports;
    io.commands.clear();
    auto port = adapter.getValidPort();
    if (c.chosen < 0) {
      ASSERT_FALSE(port);
      EXPECT_EQ(port.error().Plain(), "cannot find free port to use in given range");
      EXPECT_EQ(config.Port, c.given);
    } else {
      ASSERT_TRUE(port);
      EXPECT_EQ(*port, c.chosen);
      EXPECT_EQ(config.Port, c.chosen);
    }
    EXPECT_EQ(io.commands, c.probes);
  }
}

TEST_F(Cluster, PortChoiceLogsWhatItLearns) {
  config.Port = 8080;
  ports = {{8080, Port::Free}};
  ASSERT_TRUE(adapter.getValidPort());
  // The new table makes 8080 busy, though config still names it. The second call therefore passes
  // 8080 and 9999 and takes 9998, and the log holds a single empty message for the two busy ports.
  ports = {{9998, Port::Free}};
  out.TakeOut();
  ASSERT_TRUE(adapter.getValidPort());
  EXPECT_EQ(out.TakeOut(), "");
  EXPECT_THAT(log.Messages(),
              ElementsAre("provided port: 8080 is available", "", "Found free port to use, port: 9998"));
}

TEST_F(Cluster, FailingProbesAreShownAndTheNextPortIsTried) {
  config.Port = 8080;
  ports = {{8080, Port::ProbeFails}, {9999, Port::ProbeFails}, {9998, Port::Free}};
  out.TakeOut();
  auto port = adapter.getValidPort();
  std::string printed = out.TakeOut();
  ASSERT_TRUE(port);
  EXPECT_EQ(*port, 9998);
  // The first newline of each pair belongs to the probe's standard error, which is printed
  // untrimmed; the second ends the printed line.
  EXPECT_EQ(printed,
            "got error: exit status 1 stdout:  stderr: sudo: lsof: command not found\n\n"
            "got error: exit status 1 stdout:  stderr: sudo: lsof: command not found\n\n");
  EXPECT_THAT(log.Messages(), ElementsAre("Failed to get port details, port 8080, err: exit status 1",
                                          "Failed to get port details, port 9999, err: exit status 1",
                                          "Found free port to use, port: 9998"));

  // Without lsof every probe fails: one line each, then the range failure.
  config.Port = 0;
  ports.clear();
  for (int64_t p = 9999; p >= 9992; --p) ports[p] = Port::ProbeFails;
  out.TakeOut();
  ASSERT_FALSE(adapter.getValidPort());
  printed = out.TakeOut();
  size_t lines = 0;
  // The ++at moves past the start of the last match; without it find would return the same place
  // forever. Ports 9999 to 9992 give eight matches.
  for (size_t at = 0; (at = printed.find("got error: ", at)) != std::string::npos; ++at) ++lines;
  EXPECT_EQ(lines, 8u);
}

TEST_F(Cluster, ValidationSucceedsOnceKubectlListensOnThePort) {
  // Up at once: one probe, no pause.
  ports[9999] = Port::Forwarded;
  ASSERT_TRUE(adapter.validatePortForwarding(9999));
  EXPECT_EQ(io.commands.size(), 1u);
  EXPECT_THAT(pauses, IsEmpty());

  // Up at the third look, after two failing probes.
  io.commands.clear();
  int runs = 0;
  io.onShell = [&](const std::string&) {
    ++runs;
    // The first two looks fail and the third shows kubectl, so three probes enclose two pauses.
    // Failed looks go to the log and nothing is printed when the wait succeeds.
    return runs < 3 ? Failed("", "busy") : ProbeAnswer(Port::Forwarded, 9998);
  };
  out.TakeOut();
  ASSERT_TRUE(adapter.validatePortForwarding(9998));
  EXPECT_EQ(out.TakeOut(), "");
  EXPECT_EQ(io.commands, std::vector<std::string>(3, Probe(9998)));
  EXPECT_THAT(pauses, ElementsAre(std::chrono::milliseconds(200), std::chrono::milliseconds(200)));
  EXPECT_THAT(log.Messages(), ElementsAre("Failed to get port details, port 9998, err: exit status 1",
                                          "Failed to get port details, port 9998, err: exit status 1"));
}

// The wait starts and ends with a probe, hence 51 probes around 50 pauses. At 200 ms a pause, that
// is ten seconds.
TEST_F(Cluster, ValidationGivesUpAfterFiftyChecks) {
  struct Case {
    const char* name;
    ports::ShellResult probe;
    std::string line;
    std::string error;  // empty: any error of our own
  };
  // A listener counts only if it is kubectl and on the port asked for; the first two cases each
  // break one of these conditions. Their probes succeed, so the last error prints as <nil>.
  const Case cases[] = {
      {"another program holds the port", Ok("python 9 root 3u IPv4 TCP localhost:9999 (LISTEN)\n"),
       "wait for port forwarding timeout. last error: <nil> stdout: python 9 root 3u IPv4 TCP localhost:9999 "
       "(LISTEN)\n stderr: \n",
       ""},
      {"kubectl on another port", Ok("kubectl 4 root 8u IPv4 TCP localhost:9998 (LISTEN)\n"),
       "wait for port forwarding timeout. last error: <nil> stdout: kubectl 4 root 8u IPv4 TCP localhost:9998 "
       "(LISTEN)\n stderr: \n",
       ""},
      {"probe keeps failing", Failed("", "sudo: no tty\n"),
       "wait for port forwarding timeout. last error: exit status 1 stdout:  stderr: sudo: no tty\n\n",
       "exit status 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    io.commands.clear();
    pauses.clear();
    io.onShell = [&](const std::string&) { return c.probe; };
    out.TakeOut();
    auto status = adapter.validatePortForwarding(9999);
    std::string printed = out.TakeOut();
    ASSERT_FALSE(status);
    EXPECT_EQ(io.commands.size(), 51u);
    EXPECT_EQ(pauses.size(), 50u);
    EXPECT_EQ(printed, c.line);
    if (!c.error.empty()) {
      EXPECT_EQ(status.error().Plain(), c.error);
    } else {
      EXPECT_FALSE(status.error().Plain().empty());
    }
  }
}

TEST_F(Cluster, InitFindsThePodChoosesAPortAndForwards) {
  script[kSearchAll] = Ok("tuning-svc\n");
  script["kubectl get pods -A | grep 'tuning-svc' | awk '{print $1}'"] = Ok("waf\n");
  ports[9999] = Port::Free;
  EXPECT_FALSE(adapter.IsConnected());
  EXPECT_THAT(io.commands, IsEmpty());

  ASSERT_TRUE(adapter.Init());
  EXPECT_EQ(adapter.Host(), "localhost:9999");
  EXPECT_EQ(config.TuningPodName, "tuning-svc");
  EXPECT_EQ(config.Namespace, "waf");
  EXPECT_EQ(config.Port, 9999);
  EXPECT_THAT(io.background, ElementsAre("kubectl port-forward 'tuning-svc' -n 'waf' 9999:80"));
  // The order is pod search, port choice, namespace search, validation. The two equal probes get
  // different answers: the first sees a free port, the second the kubectl that the start put
  // there.
  EXPECT_THAT(io.commands, ElementsAre(kSearchAll, Probe(9999), "kubectl get pods -A | grep 'tuning-svc' | awk '{print $1}'",
                                       Probe(9999)));

  // A live forwarding costs one probe per use.
  io.commands.clear();
  EXPECT_TRUE(adapter.IsConnected());
  EXPECT_THAT(io.commands, ElementsAre(Probe(9999)));
}

// Both names are known, so no search runs. The single quotes make each value one shell word,
// whatever blanks, semicolons or $( ) it contains.
TEST_F(Cluster, ValuesGoIntoTheForwardingAsSingleWords) {
  config.TuningPodName = "x; touch /tmp/pwned";
  config.Namespace = "$(id)";
  config.Port = 9000;
  ports[9000] = Port::Free;
  ASSERT_TRUE(adapter.Init());
  EXPECT_THAT(io.background, ElementsAre("kubectl port-forward 'x; touch /tmp/pwned' -n '$(id)' 9000:80"));
  EXPECT_EQ(adapter.Host(), "localhost:9000");
}

TEST_F(Cluster, ADeadForwardingIsNoticedAndInitReusesTheKnownValues) {
  config.TuningPodName = "tuning-svc";
  config.Namespace = "waf";
  ports[9999] = Port::Free;
  ASSERT_TRUE(adapter.Init());

  // The forwarding dies; the port is free again.
  ports[9999] = Port::Free;
  io.commands.clear();
  io.background.clear();
  out.TakeOut();
  EXPECT_FALSE(adapter.IsConnected());
  EXPECT_THAT(out.TakeOut(), HasSubstr("wait for port forwarding timeout. last error: "));
  // IsConnected goes through the whole wait before it answers false, as its printed timeout shows.
  EXPECT_EQ(io.commands.size(), 51u);

  io.commands.clear();
  ASSERT_TRUE(adapter.Init());
  // The port stored by the first Init is now the given one and is free, so one probe chooses it
  // and one validates the new forwarding. No search runs.
  EXPECT_THAT(io.commands, ElementsAre(Probe(9999), Probe(9999)));
  EXPECT_THAT(io.background, ElementsAre("kubectl port-forward 'tuning-svc' -n 'waf' 9999:80"));
  EXPECT_THAT(log.Messages(), Contains("provided port: 9999 is available"));
  EXPECT_EQ(adapter.Host(), "localhost:9999");
}

TEST_F(Cluster, InitFailuresLeaveTheHostAsItWas) {
  config.TuningPodName = "tuning-svc";
  ports[9999] = Port::Free;

  // The namespace search fails after the port was chosen.
  script["kubectl get pods -A | grep 'tuning-svc' | awk '{print $1}'"] = Failed("", "forbidden");
  auto init = adapter.Init();
  ASSERT_FALSE(init);
  EXPECT_EQ(init.error().Plain(), "namespace for pod: tuning-svc not found. stderr: forbidden: exit status 1");
  // The chosen port stays in config although Init failed, so the next attempt tries it first.
  EXPECT_EQ(config.Port, 9999);
  EXPECT_EQ(adapter.Host(), "");

  // The forwarding cannot start: a warning, and the start error as it is.
  config.Namespace = "waf";
  backgroundResult = Failed("", "", "fork/exec /bin/sh: resource temporarily unavailable");
  init = adapter.Init();
  ASSERT_FALSE(init);
  EXPECT_EQ(init.error().Plain(), "fork/exec /bin/sh: resource temporarily unavailable");
  EXPECT_THAT(log.Text(), HasSubstr("WARNING: "));
  EXPECT_THAT(log.Messages(), Contains("failed to run port forwarding to pod:  tuning-svc "));
  EXPECT_EQ(adapter.Host(), "");

  // The forwarding never listens: the whole wait, then failure.
  backgroundResult = Ok("");
  forwardingComesUp = false;
  out.TakeOut();
  init = adapter.Init();
  std::string printed = out.TakeOut();
  ASSERT_FALSE(init);
  EXPECT_THAT(printed,
              HasSubstr("wait for port forwarding timeout. last error: exit status 1 stdout: lsof: Internet address"));
  // The two earlier failures ended before any wait, so all 50 pauses belong to this Init.
  EXPECT_EQ(pauses.size(), 50u);
  EXPECT_EQ(adapter.Host(), "");
}

}  // namespace
