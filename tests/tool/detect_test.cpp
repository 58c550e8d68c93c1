// Which environment the probes find, and what start-up wires for each.
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "agent/docker_getter.h"
#include "agent/k8s_getter.h"
#include "menus/main_menu.h"
#include "scripted_io.h"
#include "tool/app.h"
#include "tuning/container_address.h"
#include "tuning/fixed_host.h"
#include "tuning/port_forwarding.h"
#include "tuning/service_client.h"

namespace {

using tool_test::Failed;
using tool_test::Ok;
using tool_test::ScriptedIO;

// These texts are compared with the commands that were run, so a change to a probe's command line,
// even in its spacing, has to be made here too.
const std::string kHelm = "helm list -A | grep tarn-gate | awk '{print $9}'";
const std::string kDocker = "docker ps | grep \"tarngate/agent\"";
const std::string kVeskctl = "veskctl -s | grep Running";

// An empty env stands for nothing found. The commands are the probes expected to run, in order.
struct DetectCase {
  std::string name;
  ports::ShellResult helm, docker, veskctl;
  std::string env;
  std::vector<std::string> commands;
};

TEST(DetectEnv, ProbesInOrderAndStopsAtTheFirstThatFindsItsWord) {
  // 127 is the status a shell gives when it cannot find the command.
  const auto missing = Failed("sh: 1: helm: not found\n", "exit status 127");
  // In the first row the Docker and veskctl replies would match as well, so the lone helm command
  // shows that the first hit wins and ends the search. In the last row the words are printed by
  // commands that failed, and a failed command counts as not found.
  const std::vector<DetectCase> cases = {
      {"helm release and agent container: kubernetes", Ok("tarn-gate-2.1.0\n"), Ok("abc tarngate/agent:1 x\n"),
       Ok("Running\n"), "k8s", {kHelm}},
      {"no helm: docker probe runs", missing, Ok("abc tarngate/agent:1 x\n"), Ok("Running\n"), "docker",
       {kHelm, kDocker}},
      {"no release: empty chart column", Ok(""), Failed(""), Ok("agent Running\n"), "embedded",
       {kHelm, kDocker, kVeskctl}},
      {"word case matters", Ok("Tarn-Gate-2.1.0\n"), Ok("TarnGate/Agent\n"), Ok("running\n"), "",
       {kHelm, kDocker, kVeskctl}},
      {"word in output of a failing command", {errors::Error::Foreign("exit status 1"), "tarn-gate\n", ""},
       {errors::Error::Foreign("exit status 1"), "tarngate/agent\n", ""}, Failed(""), "", {kHelm, kDocker, kVeskctl}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto io = std::make_unique<ScriptedIO>();
    ScriptedIO* script = io.get();
    // All three replies are set in every row, so a probe that should not have run would find its
    // word or at least appear in the list of commands.
    script->on(kHelm, c.helm);
    script->on(kDocker, c.docker);
    script->on(kVeskctl, c.veskctl);
    tool::App app(std::move(io));
    EXPECT_EQ(app.DetectEnv().Value(), c.env);
    EXPECT_EQ(script->commands, c.commands);
  }
}

// The complaint is quoted on the probe's own line: a program that prints a
// line of the log's form cannot add that line to the log.
TEST(DetectEnv, FailedProbesLogTheShellsComplaint) {
  auto io = std::make_unique<ScriptedIO>();
  // The line break inside the complaint must come out as a backslash and an n, while the one at
  // its end is dropped.
  io->on(kHelm, Failed("sh: 1: helm: not found\nERROR: 2026/01/01 00:00:00 init.cpp:1: forged\n", "exit status 127"));
  io->on(kDocker, Failed("Cannot connect to the Docker daemon\n"));
  io->on(kVeskctl, Failed(""));
  tool::App app(std::move(io));
  tool_test::LogCapture log;
  EXPECT_TRUE(app.DetectEnv().Empty());
  auto text = log.Text();
  EXPECT_NE(text.find("WARNING: "), std::string::npos);
  EXPECT_NE(text.find(" init.cpp:"), std::string::npos);
  EXPECT_NE(text.find(": Cannot get agent pod name from helm list, err: sh: 1: helm: not found\\nERROR: 2026/01/01 "
                      "00:00:00 init.cpp:1: forged\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(": Cannot find image tarngate/agent from running containers, err: Cannot connect to the "
                      "Docker daemon\n"),
            std::string::npos);
  // When the shell printed nothing the text after "err:" stays empty, and the exit status is not
  // put in its place.
  EXPECT_NE(text.find(": Agent is not installed or not running, err: \n"), std::string::npos);
  // One line for each failed probe. If the quoted line break got through there would be four.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);
}

// Only the veskctl probe has a reply that contains its word, and finding it must also leave an
// information line in the log.
TEST(DetectEnv, SuccessIsLogged) {
  auto io = std::make_unique<ScriptedIO>();
  io->on(kVeskctl, Ok("agent Running\n"));
  tool::App app(std::move(io));
  tool_test::LogCapture log;
  EXPECT_TRUE(app.IsEmbeddedEnv());
  EXPECT_NE(log.Text().find("INFO: "), std::string::npos);
  EXPECT_NE(log.Text().find(": Agent is running on embedded environment\n"), std::string::npos) << log.Text();
}

// As in RunCLI, the Config outlives the State and the App that refer to it.
struct Wired {
  // Members are destroyed in reverse order, so standing first makes the configuration the last to
  // go, after the App and the State.
  model::Config config;
  model::State state;
  std::unique_ptr<tool::App> app;
  // Points into the IO that the App owns, so it is good only while the App exists.
  ScriptedIO* script = nullptr;
};

std::unique_ptr<Wired> wired(model::Config config) {
  // Made on the heap so that the configuration and the state keep their addresses when the pointer
  // is returned. Init is given references to both, and parts of the wiring go on using the
  // configuration afterwards.
  auto w = std::make_unique<Wired>();
  auto io = std::make_unique<ScriptedIO>();
  w->script = io.get();
  // Set before the IO moves into the App, as the local pointer is null from then on. The object
  // itself stays where it is, so the address remains good.
  w->state.Out = &io->output;
  w->app = std::make_unique<tool::App>(std::move(io));
  w->config = std::move(config);
  return w;
}

// The address source that start-up handed the service's client, when it is
// a Source.
template <typename Source>
Source* sourceOf(Wired& w) {
  // A cast from a null pointer gives null, so a missing connection, another kind of connection and
  // another kind of source all end in a null result. The pointer returned belongs to the
  // connection held by the state.
  auto* client = dynamic_cast<tuning::ServiceClient*>(w.state.TuningCon.get());
  return client != nullptr ? dynamic_cast<Source*>(&client->Source()) : nullptr;
}

// Start-up for each environment: the assets are loaded, the getter and the
// connection fit the environment, and the main menu is set; then what is
// particular to each.
TEST(Init, EachEnvironmentWiresItsGetterAndConnection) {
  struct Case {
    std::string name;
    model::Config config;
    // Pairs of a part of a command line and the reply for it.
    std::vector<std::pair<std::string, ports::ShellResult>> rules;
    std::string getter;  // "docker", "k8s", or "" for the host's policy reader
    // Runs after the common checks. An ASSERT inside it leaves only this function, not the whole
    // test.
    std::function<void(Wired&)> then;
  };
  model::Config embedded;
  embedded.Env = model::kEmbedded;
  embedded.embedded.Host = "10.1.1.1:8080";
  model::Config docker;
  docker.Env = model::kDocker;
  docker.docker = {"172.17.0.3", "agent-box"};
  // Only the environment is given, so the pod name and the namespace have to come from the
  // getter's own search.
  model::Config k8s;
  k8s.Env = model::kK8s;

  const Case cases[] = {
      {"embedded copies the host", embedded, {{tool_test::kPolicyCat, Ok(tool_test::kPolicy)}}, "",
       [](Wired& w) {
         EXPECT_EQ(w.script->commands, std::vector<std::string>{tool_test::kPolicyCat});  // no probe
         ASSERT_NE(sourceOf<tuning::FixedHost>(w), nullptr);
         EXPECT_EQ(w.state.TuningCon->Address(), "10.1.1.1:8080");
         // Changing the configuration after start-up must not move the connection, which shows
         // that the host was copied. The Docker row checks its address the same way.
         w.config.embedded.Host = "elsewhere";
         EXPECT_EQ(w.state.TuningCon->Address(), "10.1.1.1:8080");
       }},
      {"docker copies the tuning address and uses the given agent", docker,
       {{"docker exec", Ok(tool_test::kPolicy)}}, "docker",
       [](Wired& w) {
         ASSERT_NE(sourceOf<tuning::ContainerAddress>(w), nullptr);
         EXPECT_EQ(w.state.TuningCon->Address(), "172.17.0.3");
         w.config.docker.TuningIP = "elsewhere";
         EXPECT_EQ(w.state.TuningCon->Address(), "172.17.0.3");
         // A single command means that the getter went straight to reading the policy of the agent
         // it was given.
         ASSERT_EQ(w.script->commands.size(), 1u);  // no probe, no container search
         EXPECT_NE(w.script->commands[0].find("agent-box"), std::string::npos);
       }},
      {"kubernetes connection sees what the getter found", k8s,
       {{"--all-namespaces", Ok("agent-pod")},
        {"grep tuning", Ok("tuning-pod\n")},
        {"kubectl get pods -A | grep", Ok("ns1")},
        {"-- cat /etc/qv/conf/rules/rules.policy", Ok(tool_test::kPolicy)}},
       "k8s",
       [](Wired& w) {
         // The getter writes the names it found back into the caller's configuration, and this is
         // how the forwarding below learns the namespace.
         EXPECT_EQ(w.config.k8s.AgentPodName, "agent-pod");
         EXPECT_EQ(w.config.k8s.Namespace, "ns1");
         auto* forwarding = sourceOf<tuning::PortForwarding>(w);
         ASSERT_NE(forwarding, nullptr);
         // The forwarding looks for the tuning pod in the agent's namespace
         // and writes what it finds into the same configuration.
         auto pod = forwarding->FindTuningPod();
         // The value is read on the next line, so a failed search has to stop here and show its
         // error.
         ASSERT_TRUE(pod.has_value()) << pod.error().Plain();
         EXPECT_EQ(*pod, "tuning-pod");
         // The latest command is the search for the tuning pod, and it must be limited to the
         // namespace found earlier.
         EXPECT_NE(w.script->commands.back().find("-n"), std::string::npos) << w.script->commands.back();
         EXPECT_NE(w.script->commands.back().find("ns1"), std::string::npos) << w.script->commands.back();
         // Unlike the two rows above, this source works on the configuration itself and keeps no
         // copy of it.
         EXPECT_EQ(w.config.k8s.TuningPodName, "tuning-pod");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row works on its own copy of the configuration, so what a start-up writes into it
    // cannot reach another row.
    auto w = wired(c.config);
    for (const auto& [part, result] : c.rules) w->script->on(part, result);

    ASSERT_TRUE(w->app->Init(w->state, w->config).has_value());
    EXPECT_EQ(w->state.tuningConfig.AssetsIds, (std::vector<std::string>{"asset-1", "asset-2"}));
    // Both casts are compared with the expected name, so the row with an empty name demands that
    // the getter is neither of the two kinds.
    EXPECT_EQ(dynamic_cast<agent::DockerGetter*>(w->app->Getter()) != nullptr, c.getter == "docker");
    EXPECT_EQ(dynamic_cast<agent::K8SGetter*>(w->app->Getter()) != nullptr, c.getter == "k8s");
    EXPECT_NE(dynamic_cast<menus::MainMenu*>(w->app->CurrentMenu().get()), nullptr);
    c.then(*w);
  }
}

// The policy cannot be read, so Init fails, but what was set up before that point stays in place:
// the connection and the main menu exist while the asset list is empty.
TEST(Init, GetterFailureLeavesTheAssetsEmpty) {
  model::Config config;
  config.Env = model::kEmbedded;
  auto w = wired(config);
  w->script->on(tool_test::kPolicyCat, Failed("cat: /etc/qv/conf/rules/rules.policy: No such file or directory\n"));
  auto started = w->app->Init(w->state, w->config);
  ASSERT_FALSE(started.has_value());
  // The returned error holds only the exit status. The message about the rules file goes to the
  // output, which is checked separately.
  EXPECT_EQ(started.error().Plain(), "exit status 1");
  const std::string out = w->script->output.out;
  EXPECT_TRUE(w->state.tuningConfig.AssetsIds.empty());
  EXPECT_NE(w->state.TuningCon, nullptr);  // made before the getter ran
  EXPECT_NE(w->app->CurrentMenu(), nullptr);
  EXPECT_NE(out.find("Failed to get rules file"), std::string::npos);
}

TEST(Init, NothingDetectedFailsAfterTheMainMenuIsSet) {
  // No environment is given and no replies are set, so none of the probes finds its word.
  auto w = wired(model::Config{});
  auto started = w->app->Init(w->state, w->config);
  ASSERT_FALSE(started.has_value());
  EXPECT_EQ(started.error().Plain(), "Failed to detect environment. Rerun the tool with -env flag");
  // A failed search leaves the environment empty and makes no connection, since the kind of
  // connection depends on the environment.
  EXPECT_TRUE(w->config.Env.Empty());
  EXPECT_EQ(w->state.TuningCon, nullptr);
  EXPECT_NE(dynamic_cast<menus::MainMenu*>(w->app->CurrentMenu().get()), nullptr);
  // All three probes must have been tried, in their usual order, before Init gives up.
  EXPECT_EQ(w->script->commands, (std::vector<std::string>{kHelm, kDocker, kVeskctl}));
}

}  // namespace
