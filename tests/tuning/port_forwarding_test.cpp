/*
 * Drives PortForwarding without a cluster, a kubectl or a socket: FakeShell answers the searches,
 * FakePorts the port checks, and FakeProcess plays the started kubectl. Find looks up the pod and
 * namespace, picks a free port, starts kubectl and waits until that process reports listening and
 * the port accepts a connection. If the port was lost to another program, it goes on with the next
 * free one. What it learns is written to the shared config and reused by later calls. After a
 * successful Find, Address names the local end, and Usable judges by the process alone, without
 * commands or sockets.
 */
#include "tuning/port_forwarding.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <numeric>
#include <memory>
#include <set>

#include "support/fake_process.h"
#include "support/log_capture.h"
#include "support/recording_output.h"
#include "support/shell_fake.h"
#include "support/shell_results.h"

namespace {

using namespace std::chrono_literals;

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using test_support::Failed;
using test_support::FakeProcess;
using test_support::FakeShell;
using test_support::LogCapture;
using test_support::Ok;

// Busy is a definite answer, while Untried means that the try itself failed with an error, so
// nothing is known about the port.
enum class Port { Free, Busy, Untried };

// The loopback as the forwarding sees it: ports answer from a table (busy
// unless listed), and every try and every connection is counted.
class FakePorts : public tuning::LocalPorts {
 public:
  // The try is recorded before the answer is looked up, so ports that end in an error appear in
  // tried as well.
  errors::Result<bool> Free(int64_t port) override {
    tried.push_back(port);
    // A lookup with operator[] would add unlisted ports as Free, the enumerator with value zero,
    // and the busy default would be lost.
    auto it = state.find(port);
    Port s = it == state.end() ? Port::Busy : it->second;
    if (s == Port::Untried) {
      return errors::Fail(errors::Error::Foreign("bind 127.0.0.1:" + std::to_string(port) + ": Permission denied"));
    }
    return s == Port::Free;
  }
  bool Accepts(int64_t port) override {
    ++connects;
    return accepting.contains(port);
  }

  std::map<int64_t, Port> state;
  // Kept apart from state because the two can differ: a test can let a port accept connections at
  // a chosen look without touching the table.
  std::set<int64_t> accepting;
  std::vector<int64_t> tried;
  int connects = 0;
};

// What a started kubectl port-forward does.
enum class Kubectl {
  Listens,       // says so at once and takes the port
  ExitsAtOnce,   // fails before it listens, the port stays free
  LosesThePort,  // something else took the port first and listens there; kubectl fails at its third look
  NeverListens,  // keeps running without a word
};

// A failure that has nothing to do with the port. After it Find must give up, whereas a lost port
// sends it on to the next one.
const char* const kPending = "error: unable to forward port because pod is not running. Current status=Pending\n";

// Reads the local port from the right end of the command: "... -n '$(id)' 9000:80" gives 9000.
// Searching backwards keeps blanks in a quoted pod name, such as 'x; touch /tmp/pwned', out of the
// result.
int64_t portOf(const std::string& command) {
  auto colon = command.rfind(":80");
  auto blank = command.rfind(' ', colon);
  return std::stoll(command.substr(blank + 1, colon - blank - 1));
}

std::vector<int64_t> portsOf(const std::vector<std::string>& commands) {
  std::vector<int64_t> out;
  for (const auto& c : commands) out.push_back(portOf(c));
  return out;
}

// A cluster behind a recording shell: the searches answer from a script,
// the ports from FakePorts, and each started forwarding does what the next
// entry of `kubectl` says (Listens when it is empty).
class Cluster : public ::testing::Test {
 protected:
  void SetUp() override {
    io.onShell = [this](const std::string& command) -> ports::ShellResult {
      if (auto it = script.find(command); it != script.end()) return it->second;
      // ADD_FAILURE records the failure but does not leave the lambda, so the caller still needs
      // an answer.
      ADD_FAILURE() << "unexpected command: " << command;
      return Failed("unexpected");
    };
    io.onBackground = [this](const std::string& command) {
      ports::BackgroundStart started;
      // A failed start hands back no process, adds nothing to processes and uses up no entry of
      // kubectl.
      if (startError) {
        started.err = errors::Error::Foreign(*startError);
        return started;
      }
      int64_t port = portOf(command);
      Kubectl does = Kubectl::Listens;
      // One entry is used up per start, and an empty queue means Listens. A test therefore lists
      // only the misbehaving starts: with one LosesThePort, the second start succeeds.
      if (!kubectl.empty()) {
        does = kubectl.front();
        kubectl.pop_front();
      }
      // Held by both processes and the code under test, so a test can still read stops after the
      // forwarding has let go of it.
      auto process = std::make_shared<FakeProcess>();
      switch (does) {
        case Kubectl::Listens:
          // This text and the call to listen are the two signs of readiness, and both are there
          // before the first look.
          process->out = "Forwarding from 127.0.0.1:" + std::to_string(port) + " -> 80\nForwarding from [::1]:" +
                         std::to_string(port) + " -> 80\n";
          listen(port);
          break;
        case Kubectl::ExitsAtOnce:
          // listen is not called, so the port stays Free in the table and could be chosen again.
          process->running = false;
          process->errOut = kPending;
          break;
        case Kubectl::LosesThePort:
          // The other listener accepts at once; our kubectl fails a moment later.
          listen(port);
          // Looks count from 0: looks 0 and 1 find kubectl running and look 2 finds it ended. The
          // other program's listener accepts connections all that time, so an accepted connection
          // alone proves nothing.
          process->onLook = [port](FakeProcess& p, int look) {
            if (look < 2) return;
            p.running = false;
            p.errOut = "error: unable to listen on any of the requested ports: [{" + std::to_string(port) + " 80}]\n";
          };
          break;
        case Kubectl::NeverListens:
          break;
      }
      processes.push_back(process);
      started.process = process;
      return started;
    };
    forwarding.sleep = [this](std::chrono::milliseconds pause) { pauses.push_back(pause); };
  }

  // Both changes are needed: Busy stops a later choice of this port, and accepting lets a
  // connection to it succeed.
  void listen(int64_t port) {
    ports.state[port] = Port::Busy;
    ports.accepting.insert(port);
  }

  model::K8SConfig config;
  FakeShell io{Ok("")};
  FakePorts ports;
  RecordingOutput out;
  // Declared after the four objects it is built from, since members are initialized in declaration
  // order.
  tuning::PortForwarding forwarding{config, io, out, ports};
  std::map<std::string, ports::ShellResult> script;
  std::optional<std::string> startError;
  std::deque<Kubectl> kubectl;
  // In the order of the starts, so processes[0] is the first kubectl of a test until the list is
  // cleared.
  std::vector<std::shared_ptr<FakeProcess>> processes;
  std::vector<std::chrono::milliseconds> pauses;
  LogCapture log;
};

// The name is in column $2 because -A puts the namespace in front; the search within one namespace
// further down reads $1.
constexpr const char* kSearchAll = "kubectl get pods -A | grep tuning | awk '{print $2}'";

TEST_F(Cluster, PodSearchScopesAndRecordsWhatItFinds) {
  // The blanks and the newline around the name must be gone from the result, from config and from
  // the log.
  script[kSearchAll] = Ok("  tuning-svc-7f9\n");
  auto pod = forwarding.FindTuningPod();
  ASSERT_TRUE(pod);
  EXPECT_EQ(*pod, "tuning-svc-7f9");
  EXPECT_EQ(config.TuningPodName, "tuning-svc-7f9");
  EXPECT_THAT(log.Messages(), ElementsAre("found tuning pod: tuning-svc-7f9"));

  // Known now: nothing runs again.
  ASSERT_TRUE(forwarding.FindTuningPod());
  EXPECT_EQ(io.commands.size(), 1u);

  model::K8SConfig inNamespace{.Namespace = "$(id)", .TuningPodName = "", .AgentPodName = "", .Port = 0};
  FakeShell other{Ok("")};
  other.onShell = [](const std::string&) { return Ok(""); };
  auto empty = tuning::PortForwarding(inNamespace, other, out).FindTuningPod();
  // Finding no pod is not an error at this level: the result is a success that holds an empty
  // name.
  ASSERT_TRUE(empty);
  EXPECT_EQ(*empty, "");
  EXPECT_THAT(other.commands, ElementsAre("kubectl get pods -n '$(id)' | grep tuning | awk '{print $1}'"));
}

TEST_F(Cluster, SearchFailuresCarryTheShellErrorAndStandardError) {
  script[kSearchAll] = Failed("connection refused\n");
  auto pod = forwarding.FindTuningPod();
  ASSERT_FALSE(pod);
  // The exit status appears twice, before the standard error and again at the end, and the newline
  // of the standard error is trimmed.
  EXPECT_EQ(pod.error().Plain(), "pod not found: exit status 1, stderr: connection refused: exit status 1");

  script["kubectl get pods -A | grep 'x; touch /tmp/pwned' | awk '{print $1}'"] = Failed("denied\x1b[2J");
  auto ns = forwarding.FindPodNamespace("x; touch /tmp/pwned");
  ASSERT_FALSE(ns);
  EXPECT_EQ(ns.error().Plain(),
            "namespace for pod: x; touch /tmp/pwned not found. stderr: denied\\x1b[2J: exit status 1");
  // A failed search must store nothing, or the next call would take the namespace as known and
  // skip the search.
  EXPECT_EQ(config.Namespace, "");
  EXPECT_THAT(log.Messages(), IsEmpty());
}

TEST_F(Cluster, NamespaceSearchRunsOnlyWhenNoneIsKnown) {
  script["kubectl get pods -A | grep 'tuning-svc' | awk '{print $1}'"] = Ok("waf\n");
  auto ns = forwarding.FindPodNamespace("tuning-svc");
  ASSERT_TRUE(ns);
  EXPECT_EQ(*ns, "waf");
  EXPECT_EQ(config.Namespace, "waf");
  EXPECT_THAT(log.Messages(), ElementsAre("found namespace: waf, of pod: tuning-svc"));

  // Once a namespace is known it is returned for whatever pod is asked about, without a command.
  ASSERT_TRUE(forwarding.FindPodNamespace("another"));
  EXPECT_EQ(io.commands.size(), 1u);
}

TEST_F(Cluster, PortChoice) {
  struct Case {
    const char* name;
    int64_t given;
    std::map<int64_t, Port> ports;
    int64_t chosen;  // -1: no port found
    std::vector<int64_t> tried;
  };
  const std::vector<int64_t> allEight{9999, 9998, 9997, 9996, 9995, 9994, 9993, 9992};
  std::vector<int64_t> givenThenAll{8080};
  givenThenAll.insert(givenThenAll.end(), allEight.begin(), allEight.end());
  // A given port that cannot be tried is handled like a busy one: the scan from 9999 follows. The
  // free 9991 lies just below the range and must not be reached.
  const Case cases[] = {
      {"given free", 8080, {{8080, Port::Free}}, 8080, {8080}},
      {"given busy", 8080, {{9999, Port::Free}}, 9999, {8080, 9999}},
      {"given cannot be tried", 8080, {{8080, Port::Untried}, {9999, Port::Free}}, 9999, {8080, 9999}},
      {"first free lower down", 0, {{9997, Port::Free}, {9991, Port::Free}}, 9997, {9999, 9998, 9997}},
      {"last of the range", 0, {{9992, Port::Free}}, 9992, allEight},
      {"all busy", 0, {{9991, Port::Free}}, -1, allEight},
      {"given and all busy", 8080, {}, -1, givenThenAll},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The same object serves all cases and stores its choice in config, so the given port has to
    // be set anew.
    config.Port = c.given;
    ports.state = c.ports;
    ports.tried.clear();
    auto port = forwarding.ChoosePort();
    if (c.chosen < 0) {
      ASSERT_FALSE(port);
      EXPECT_EQ(port.error().Plain(), "cannot find free port to use in given range");
      // A failed choice leaves the given port in place and does not reset it to 0.
      EXPECT_EQ(config.Port, c.given);
    } else {
      ASSERT_TRUE(port);
      EXPECT_EQ(*port, c.chosen);
      EXPECT_EQ(config.Port, c.chosen);
    }
    EXPECT_EQ(ports.tried, c.tried);
  }
  EXPECT_THAT(io.commands, IsEmpty());  // no outside program is asked about ports
}

TEST_F(Cluster, PortChoiceLogsWhatItLearns) {
  config.Port = 8080;
  ports.state = {{8080, Port::Free}};
  ASSERT_TRUE(forwarding.ChoosePort());
  // Port 8080 is no longer listed and so is busy, while config still holds it. The scan passes
  // 9999 and takes 9998; for the two busy ports the log has one empty message.
  ports.state = {{9998, Port::Free}};
  out.TakeOut();
  ASSERT_TRUE(forwarding.ChoosePort());
  EXPECT_EQ(out.TakeOut(), "");
  EXPECT_THAT(log.Messages(),
              ElementsAre("provided port: 8080 is available", "", "Found free port to use, port: 9998"));
}

TEST_F(Cluster, PortsThatCannotBeTriedAreShownAndPassedOver) {
  config.Port = 80;
  ports.state = {{80, Port::Untried}, {9999, Port::Untried}, {9998, Port::Free}};
  out.TakeOut();
  auto port = forwarding.ChoosePort();
  ASSERT_TRUE(port);
  EXPECT_EQ(*port, 9998);
  // A try that fails is reported both on the output and in the log, for the given port and for
  // scanned ones alike. Merely busy ports print nothing, as the test before this shows.
  EXPECT_EQ(out.TakeOut(),
            "got error: bind 127.0.0.1:80: Permission denied\n"
            "got error: bind 127.0.0.1:9999: Permission denied\n");
  EXPECT_THAT(log.Messages(),
              ElementsAre("Failed to get port details, port 80, err: bind 127.0.0.1:80: Permission denied",
                          "Failed to get port details, port 9999, err: bind 127.0.0.1:9999: Permission denied",
                          "Found free port to use, port: 9998"));
}

constexpr const char* kNamespaceOf = "kubectl get pods -A | grep 'tuning-svc' | awk '{print $1}'";

TEST_F(Cluster, FindLooksUpThePodChoosesAPortAndForwards) {
  script[kSearchAll] = Ok("tuning-svc\n");
  script[kNamespaceOf] = Ok("waf\n");
  ports.state[9999] = Port::Free;
  // Before the first Find there is no process, so the answer is false and nothing is run to get
  // it.
  EXPECT_FALSE(forwarding.Usable());
  EXPECT_THAT(io.commands, IsEmpty());

  ASSERT_TRUE(forwarding.Find());
  EXPECT_EQ(forwarding.Address(), "localhost:9999");
  EXPECT_EQ(config.TuningPodName, "tuning-svc");
  EXPECT_EQ(config.Namespace, "waf");
  EXPECT_EQ(config.Port, 9999);
  EXPECT_THAT(io.background, ElementsAre("kubectl port-forward 'tuning-svc' -n 'waf' 9999:80"));
  EXPECT_THAT(io.commands, ElementsAre(kSearchAll, kNamespaceOf));
  EXPECT_THAT(pauses, IsEmpty());  // it listened at the first look
  EXPECT_EQ(out.TakeOut(), "");

  // While our kubectl runs, a use costs nothing: no program, no socket.
  const auto tried = ports.tried;
  // Copies taken before the loop. The port choice and the readiness check have already added to
  // both records, so only a comparison can show that Usable adds nothing.
  const int connects = ports.connects;
  for (int use = 0; use < 3; ++use) EXPECT_TRUE(forwarding.Usable());
  EXPECT_THAT(io.commands, ElementsAre(kSearchAll, kNamespaceOf));
  EXPECT_EQ(ports.tried, tried);
  EXPECT_EQ(ports.connects, connects);
  EXPECT_EQ(processes[0]->stops, 0);
}

TEST_F(Cluster, ValuesGoIntoTheForwardingAsSingleWords) {
  config.TuningPodName = "x; touch /tmp/pwned";
  config.Namespace = "$(id)";
  config.Port = 9000;
  ports.state[9000] = Port::Free;
  ASSERT_TRUE(forwarding.Find());
  EXPECT_THAT(io.background, ElementsAre("kubectl port-forward 'x; touch /tmp/pwned' -n '$(id)' 9000:80"));
  EXPECT_EQ(forwarding.Address(), "localhost:9000");
}

// Starts with pod and namespace known, so Find runs no search. The script is empty, and a shell
// command sent by mistake fails the test.
class Forwarding : public Cluster {
 protected:
  void SetUp() override {
    Cluster::SetUp();
    config.TuningPodName = "tuning-svc";
    config.Namespace = "waf";
  }
};

TEST_F(Forwarding, ReadyOnceItsOwnKubectlSaysSoAndAConnectionIsAccepted) {
  struct Case {
    const char* name;
    int lineAt;       // the look at which kubectl has said that it listens
    int acceptingAt;  // the look from which the port accepts connections
  };
  // One sign of readiness comes at look 1 and the other at look 3, in both orders. Find has to
  // wait for the later one, which means three pauses, after looks 0, 1 and 2.
  for (const Case& c : {Case{"accepting before the line", 1, 3}, Case{"the line before accepting", 3, 1}}) {
    SCOPED_TRACE(c.name);
    ports.state = {{9999, Port::Free}};
    ports.accepting.clear();
    pauses.clear();
    // With NeverListens the fixture gives neither sign by itself, which leaves both to the onLook
    // hook below.
    kubectl = {Kubectl::NeverListens};
    // first copies the current hook before the assignment replaces it. In the second round it is
    // the wrapper of the first round, but the outer wrapper sets onLook last, so the current case
    // applies.
    io.onBackground = [this, c, first = io.onBackground](const std::string& command) {
      auto started = first(command);
      static_cast<FakeProcess*>(started.process.get())->onLook = [this, c](FakeProcess& p, int look) {
        if (look == c.lineAt) p.out = "Forwarding from 127.0.0.1:9999 -> 80\n";
        if (look == c.acceptingAt) ports.accepting.insert(9999);
      };
      return started;
    };
    tuning::PortForwarding fresh{config, io, out, ports};
    // The recording hook belongs to one object and has to be copied, otherwise the waits of fresh
    // would not show up in pauses.
    fresh.sleep = forwarding.sleep;
    ASSERT_TRUE(fresh.Find());
    // Looked at soon at first, for a forwarding that is up at once.
    EXPECT_EQ(pauses, (std::vector<std::chrono::milliseconds>{2ms, 2ms, 2ms}));
    EXPECT_EQ(fresh.Address(), "localhost:9999");
  }
}

// Something else takes the port between our try and kubectl's start. It
// accepts connections at once, but it is not ours: we wait for our kubectl,
// which fails, and go on with the next port.
TEST_F(Forwarding, APortTakenInBetweenIsNeverTakenForOurs) {
  struct Case {
    const char* name;
    int64_t given;
    std::map<int64_t, Port> free;
    std::deque<Kubectl> kubectl;
    std::vector<int64_t> started;  // the ports kubectl was started on
    std::string error;             // empty: it ends up forwarding the last of `started`
  };
  // In "down the range only" 9998 is busy, so the loss of 9999 leads straight to 9997. The last
  // case loses all eight ports and ends with the same error as a range without a free port.
  const Case cases[] = {
      {"scanned port", 0, {{9999, Port::Free}, {9998, Port::Free}}, {Kubectl::LosesThePort}, {9999, 9998}, ""},
      {"given port: the scan follows", 8080, {{8080, Port::Free}, {9999, Port::Free}}, {Kubectl::LosesThePort},
       {8080, 9999}, ""},
      {"down the range only", 0, {{9999, Port::Free}, {9997, Port::Free}}, {Kubectl::LosesThePort}, {9999, 9997},
       ""},
      {"every port lost", 0,
       {{9999, Port::Free}, {9998, Port::Free}, {9997, Port::Free}, {9996, Port::Free}, {9995, Port::Free},
        {9994, Port::Free}, {9993, Port::Free}, {9992, Port::Free}},
       std::deque<Kubectl>(8, Kubectl::LosesThePort),
       {9999, 9998, 9997, 9996, 9995, 9994, 9993, 9992},
       "cannot find free port to use in given range"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    config.Port = c.given;
    ports.state = c.free;
    ports.accepting.clear();
    kubectl = c.kubectl;
    io.background.clear();
    processes.clear();
    pauses.clear();
    tuning::PortForwarding fresh{config, io, out, ports};
    fresh.sleep = forwarding.sleep;
    auto init = fresh.Find();
    EXPECT_EQ(portsOf(io.background), c.started);
    // Each lost kubectl was waited for until it failed, then collected.
    EXPECT_EQ(pauses.size(), 2 * c.kubectl.size());
    // Guards the indexing in the loop: with fewer starts than expected the test stops here.
    ASSERT_GE(processes.size(), c.kubectl.size());
    for (size_t i = 0; i < c.kubectl.size(); ++i) EXPECT_EQ(processes[i]->stops, 1);
    if (c.error.empty()) {
      ASSERT_TRUE(init) << init.error().Plain();
      EXPECT_EQ(fresh.Address(), "localhost:" + std::to_string(c.started.back()));
      EXPECT_THAT(log.Messages(), Contains("port " + std::to_string(c.started.front()) +
                                           " was taken before the port forwarding could listen on it"));
    } else {
      ASSERT_FALSE(init);
      EXPECT_EQ(init.error().Plain(), c.error);
    }
  }
}

TEST_F(Forwarding, AKubectlThatEndsAtOnceStopsTheWaitWithItsError) {
  ports.state[9999] = Port::Free;
  kubectl = {Kubectl::ExitsAtOnce};
  // Whatever kubectl says reaches the operator with its control bytes visible.
  io.onBackground = [first = io.onBackground](const std::string& command) {
    auto started = first(command);
    static_cast<FakeProcess*>(started.process.get())->errOut = std::string(kPending) + "\x1b[2J\n";
    return started;
  };
  auto init = forwarding.Find();
  ASSERT_FALSE(init);
  // The line break inside the message turns into the visible text \n and the escape byte into
  // \x1b, while the final newline is trimmed.
  EXPECT_EQ(init.error().Plain(),
            "port forwarding to pod: tuning-svc ended before it was ready, stderr: error: unable to forward port "
            "because pod is not running. Current status=Pending\\n\\x1b[2J");
  // The end is noticed at the first look, before any pause.
  EXPECT_THAT(pauses, IsEmpty());
  EXPECT_THAT(io.background, ElementsAre("kubectl port-forward 'tuning-svc' -n 'waf' 9999:80"));  // no other port
  EXPECT_EQ(processes[0]->stops, 1);
  EXPECT_EQ(forwarding.Address(), "");
  EXPECT_FALSE(forwarding.Usable());
}

TEST_F(Forwarding, AKubectlThatNeverListensIsStoppedAfterAboutTenSeconds) {
  ports.state[9999] = Port::Free;
  kubectl = {Kubectl::NeverListens};
  auto init = forwarding.Find();
  ASSERT_FALSE(init);
  EXPECT_EQ(init.error().Plain(),
            "port forwarding to pod: tuning-svc did not listen on port 9999 within 10 seconds, stderr: ");
  // The next check reads up to the twelfth pause, so there must be that many.
  ASSERT_GE(pauses.size(), 12u);
  // These four straddle the change of pace: the tenth pause is the last of 2 ms and the eleventh
  // is the first of 10 ms.
  EXPECT_EQ(std::vector(pauses.begin() + 8, pauses.begin() + 12),
            (std::vector<std::chrono::milliseconds>{2ms, 2ms, 10ms, 10ms}));
  // The limit is checked as a sum of pauses, not as a count, because their lengths differ. 0ms
  // makes the sum a duration in milliseconds.
  EXPECT_EQ(std::accumulate(pauses.begin(), pauses.end(), 0ms), 10s);
  EXPECT_EQ(processes[0]->stops, 1) << "it must not come up later on a port we no longer use";
  EXPECT_EQ(out.TakeOut(), "");
  EXPECT_EQ(forwarding.Address(), "");
}

// The forwarding ends while the tool runs. The next use notices it without
// running anything and without a wait, and the next Init forwards again:
// through the same port when it is free, never through whatever took it.
TEST_F(Forwarding, ADeadForwardingIsNoticedAtOnceAndReplaced) {
  struct Case {
    const char* name;
    bool portTaken;
    int64_t next;
  };
  for (const Case& c : {Case{"port free again", false, 9999}, Case{"port taken by another", true, 9998}}) {
    SCOPED_TRACE(c.name);
    // The first case leaves 9999 in config; 0 makes both cases begin with the scan.
    config.Port = 0;
    processes.clear();
    io.background.clear();
    ports.state = {{9999, Port::Free}, {9998, Port::Free}};
    ports.accepting.clear();
    tuning::PortForwarding fresh{config, io, out, ports};
    fresh.sleep = forwarding.sleep;
    ASSERT_TRUE(fresh.Find());
    ASSERT_TRUE(fresh.Usable());

    processes[0]->running = false;
    processes[0]->errOut = "error: lost connection to pod\n";
    ports.state[9999] = c.portTaken ? Port::Busy : Port::Free;
    // When another program holds the port it goes on accepting connections, so only the ended
    // process can reveal that the forwarding is gone.
    if (!c.portTaken) ports.accepting.erase(9999);
    pauses.clear();
    ports.tried.clear();
    io.commands.clear();
    out.TakeOut();

    EXPECT_FALSE(fresh.Usable());
    EXPECT_THAT(io.commands, IsEmpty());
    EXPECT_THAT(ports.tried, IsEmpty());
    EXPECT_EQ(processes[0]->stops, 1) << "the ended kubectl is collected";
    EXPECT_THAT(log.Messages(),
                Contains("port forwarding on port 9999 has ended, stderr: error: lost connection to pod"));

    ASSERT_TRUE(fresh.Find());
    EXPECT_THAT(io.commands, IsEmpty());  // pod and namespace are known
    // The port of the first Find counts as the given one in the second. If free, it is used again;
    // if taken, the scan passes 9999 and starts on 9998.
    EXPECT_EQ(portsOf(io.background), (std::vector<int64_t>{9999, c.next}));
    EXPECT_EQ(fresh.Address(), "localhost:" + std::to_string(c.next));
    EXPECT_THAT(log.Messages(), Contains(c.portTaken ? "Found free port to use, port: 9998"
                                                     : "provided port: 9999 is available"));
    EXPECT_THAT(pauses, IsEmpty());
    EXPECT_EQ(out.TakeOut(), "");
    EXPECT_TRUE(fresh.Usable());
  }
}

TEST_F(Cluster, FindFailuresLeaveTheHostAsItWas) {
  config.TuningPodName = "tuning-svc";
  ports.state[9999] = Port::Free;

  // The namespace search fails after the port was chosen.
  script[kNamespaceOf] = Failed("forbidden");
  auto init = forwarding.Find();
  ASSERT_FALSE(init);
  EXPECT_EQ(init.error().Plain(), "namespace for pod: tuning-svc not found. stderr: forbidden: exit status 1");
  // The chosen port survives the failure and is tried first by the next Find, which succeeds in
  // choosing it because nothing has listened there yet.
  EXPECT_EQ(config.Port, 9999);
  EXPECT_EQ(forwarding.Address(), "");

  // The forwarding cannot start: a warning, and the start error as it is.
  config.Namespace = "waf";
  startError = "fork/exec /bin/sh: resource temporarily unavailable";
  init = forwarding.Find();
  ASSERT_FALSE(init);
  EXPECT_EQ(init.error().Plain(), "fork/exec /bin/sh: resource temporarily unavailable");
  EXPECT_THAT(log.Text(), HasSubstr("WARNING: "));
  EXPECT_THAT(log.Messages(), Contains("failed to run port forwarding to pod:  tuning-svc "));
  EXPECT_EQ(forwarding.Address(), "");
  // The failed start left no process behind, so there is nothing that could be usable.
  EXPECT_FALSE(forwarding.Usable());
}

}  // namespace
