/*
 * Checks how the embedded, docker and k8s agent getters fetch the rules policy through a shell and
 * turn it into asset IDs. A fake shell hands out scripted replies in order and records the command
 * lines, so no docker, kubectl or cat runs. The table test builds a new shell, getter, state and
 * config for each case, calls GetAssetIDs once, then compares commands, printed text, config and
 * result. The later tests keep one getter, or call it directly, to check error wrapping and what
 * is remembered between calls.
 */
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "agent/embedded_getter.h"
#include "agent/docker_getter.h"
#include "agent/k8s_getter.h"
#include "model/state.h"
#include "support/recording_output.h"
#include "support/shell_fake.h"
#include "support/shell_results.h"

namespace {

// Records every command line and answers with the scripted replies in turn.
using RecordingShell = test_support::FakeShell;
using test_support::Failed;
using test_support::Ok;

// The first assetId ends in a slash and kIds has it without one, so a successful case also proves
// that the getter drops the trailing slash: "a1/" becomes "a1", while "b2" stays as it is.
const std::string kPolicy = R"({"rulebase":{"rulesConfig":[{"assetId":"a1/"},{"assetId":"b2"}]}})";
const std::vector<std::string> kIds = {"a1", "b2"};
const std::string kCat = "cat /etc/qv/conf/rules/rules.policy";
const std::string kFindContainer = "docker ps | grep tarngate/agent | awk '{print $1}'";
// The last awk uses printf without a newline, so several matching pods come back joined into one
// word; the "joined pods" case scripts such a reply as "agent-0agent-1". The docker search uses
// print instead, hence the newlines in its scripted replies.
const std::string kFindPod =
    "kubectl get pods --all-namespaces -o=jsonpath='{range .items[*]}{.metadata.namespace}{\" \"}{.metadata.name}"
    "{\" \"}{.spec.containers[*].image}{\"\\n\"}{end}' | grep 'tarngate/agent' | awk '{printf \"%s\", $2}'";
// Puts word in as given, so callers pass the pod name already in single quotes. An empty word
// leaves two blanks after grep, which is the command expected when no pod was found.
std::string findNamespace(const std::string& word) {
  return "kubectl get pods -A | grep " + word + " | awk '{printf \"%s\", $1}'";
}
// Opens the text printed when the embedded or k8s read fails. The cases append the command's
// stderr and one more newline, so "cat: no such file\n" ends in two. Docker failures carry stderr
// in the error text and print nothing.
const std::string kFailedLine = "\nFailed to get rules file: /etc/qv/conf/rules/rules.policy ";

// Chooses the factory in makeGetter. It is separate from Config::Env, which the cases starting
// from {} leave at its default.
enum class Env { embedded, docker, k8s };

// An empty agent stands for a search that found nothing, as in the case without a running agent.
model::Config dockerConfig(std::string agent) {
  model::Config c;
  c.Env = model::kDocker;
  c.docker.AgentContainer = std::move(agent);
  return c;
}
// Either argument may be empty, and the getter then searches for that one only: ("", "pod") looks
// up the namespace, ("ns", "") the pod.
model::Config k8sConfig(std::string ns, std::string pod) {
  model::Config c;
  c.Env = model::kK8s;
  c.k8s.Namespace = std::move(ns);
  c.k8s.AgentPodName = std::move(pod);
  return c;
}

// Leaves Env out on purpose: a case may start from {} and expect dockerConfig("c9"), whose Env
// differs although the getter recorded only the container. The {:?} format quotes the values, so
// blanks and control characters show up in a failure.
std::string describe(const model::Config& c) {
  return fmt::format("k8s{{ns={:?} agent={:?}}} docker{{agent={:?}}}", c.k8s.Namespace, c.k8s.AgentPodName,
                     c.docker.AgentContainer);
}

// The table fills these members by position, so their order must match the rows. replies are
// consumed one per command, commands is the exact expected sequence, and after is the config once
// the call has returned, whether it succeeded or not.
struct Case {
  std::string name;
  Env env;
  model::Config config;
  std::vector<ports::ShellResult> replies;
  std::vector<std::string> commands;
  std::optional<std::vector<std::string>> ids;  // none: fails with errorText
  std::string errorText;
  std::string printed;
  model::Config after;
};

// The getter is given io by reference, so the shell has to outlive it; the tests declare the shell
// first.
std::unique_ptr<model::AgentGetter> makeGetter(Env env, agent::IO& io) {
  switch (env) {
    case Env::embedded: return agent::NewEmbeddedGetter(io);
    case Env::docker: return agent::NewDockerGetter(io);
    case Env::k8s: return agent::NewK8SGetter(io);
  }
  // Reached only for a value outside the enumerators, since each of the three returns from the
  // switch.
  return nullptr;
}

// For example, "k8s with -agent searches only the namespace" starts with pod "pod" and no
// namespace. The reply "tg" answers the namespace search, the policy answers the exec, and the
// config ends as tg/pod.
TEST(AgentGetters, RunTheirCommandsAndRecordWhatTheyFind) {
  // clang-format off
  const std::vector<Case> cases = {
      {"embedded reads the policy with cat", Env::embedded, {}, {Ok(kPolicy)}, {kCat}, kIds, "", "", {}},
      {"embedded cat fails", Env::embedded, {}, {Failed("cat: no such file\n")}, {kCat},
       std::nullopt, "exit status 1", kFailedLine + "cat: no such file\n\n", {}},
      {"a complaint keeps its lines, other control bytes shown", Env::embedded, {},
       {Failed("cat: \x1b]0;x\x07no\rfile\nline 2\n")}, {kCat},
       std::nullopt, "exit status 1", kFailedLine + "cat: \\x1b]0;x\\x07no\\rfile\nline 2\n\n", {}},
      {"embedded policy of the wrong shape", Env::embedded, {}, {Ok(R"({"rulebase":[]})")}, {kCat},
       std::nullopt, "cannot read an array as rulebase: an object is required", "", {}},

      {"docker with -agent runs no search", Env::docker, dockerConfig("abc123"), {Ok(kPolicy)},
       {"docker exec 'abc123' cat /etc/qv/conf/rules/rules.policy"},
       kIds, "", "", dockerConfig("abc123")},
      {"docker finds and records the container", Env::docker, {}, {Ok(" c9\n"), Ok(kPolicy)},
       {kFindContainer, "docker exec 'c9' cat /etc/qv/conf/rules/rules.policy"},
       kIds, "", "", dockerConfig("c9")},
      {"docker without a running agent", Env::docker, {}, {Ok("\n"), Failed("Error: No such container: cat")},
       {kFindContainer, "docker exec  cat /etc/qv/conf/rules/rules.policy"},
       std::nullopt, "failed to get agent rules policy from agent. stderr: Error: No such container: cat: exit status 1",
       "", dockerConfig("")},
      {"docker search fails", Env::docker, {}, {Failed("permission denied")},
       {kFindContainer},
       std::nullopt, "failed to get agent container: failed to detect agent container. stderr: permission denied: "
                     "exit status 1", "", {}},
      {"docker exec fails prints nothing", Env::docker, dockerConfig("c1"), {Failed("oops")},
       {"docker exec 'c1' cat /etc/qv/conf/rules/rules.policy"},
       std::nullopt, "failed to get agent rules policy from agent. stderr: oops: exit status 1", "", dockerConfig("c1")},
      {"docker container given with shell syntax stays one word", Env::docker, dockerConfig("x; touch /tmp/pwned"),
       {Ok(kPolicy)},
       {"docker exec 'x; touch /tmp/pwned' cat /etc/qv/conf/rules/rules.policy"},
       kIds, "", "", dockerConfig("x; touch /tmp/pwned")},
      {"docker found container with a quote stays one word", Env::docker, {}, {Ok("it's\n"), Ok(kPolicy)},
       {kFindContainer, "docker exec 'it'\\''s' cat /etc/qv/conf/rules/rules.policy"},
       kIds, "", "", dockerConfig("it's")},

      {"k8s with -agent and -namespace runs only exec", Env::k8s, k8sConfig("ns", "pod"), {Ok(kPolicy)},
       {"kubectl -n 'ns' exec 'pod' -- cat /etc/qv/conf/rules/rules.policy"},
       kIds, "", "", k8sConfig("ns", "pod")},
      {"k8s finds pod and namespace", Env::k8s, {}, {Ok("agent-0"), Ok("tg"), Ok(kPolicy)},
       {kFindPod, findNamespace("'agent-0'"), "kubectl -n 'tg' exec 'agent-0' -- cat /etc/qv/conf/rules/rules.policy"},
       kIds, "", "", k8sConfig("tg", "agent-0")},
      {"k8s with -agent searches only the namespace", Env::k8s, k8sConfig("", "pod"), {Ok("tg"), Ok(kPolicy)},
       {findNamespace("'pod'"), "kubectl -n 'tg' exec 'pod' -- cat /etc/qv/conf/rules/rules.policy"},
       kIds, "", "", k8sConfig("tg", "pod")},
      {"k8s with -namespace searches only the pod", Env::k8s, k8sConfig("ns", ""), {Ok("p1"), Ok(kPolicy)},
       {kFindPod, "kubectl -n 'ns' exec 'p1' -- cat /etc/qv/conf/rules/rules.policy"},
       kIds, "", "", k8sConfig("ns", "p1")},
      {"k8s joined pods and namespaces are used as they come", Env::k8s, {},
       {Ok("agent-0agent-1"), Ok("ns1ns2"), Ok(kPolicy)},
       {kFindPod, findNamespace("'agent-0agent-1'"),
        "kubectl -n 'ns1ns2' exec 'agent-0agent-1' -- cat /etc/qv/conf/rules/rules.policy"},
       kIds, "", "", k8sConfig("ns1ns2", "agent-0agent-1")},
      {"k8s nothing found: empty words, exec fails", Env::k8s, {}, {Ok(""), Ok(""), Failed("error: pod not found\n")},
       {kFindPod, findNamespace(""), "kubectl  exec  -- cat /etc/qv/conf/rules/rules.policy"},
       std::nullopt, "exit status 1", kFailedLine + "error: pod not found\n\n", k8sConfig("", "")},
      {"k8s pod search fails", Env::k8s, {}, {Failed("no cluster")},
       {kFindPod},
       std::nullopt, "agent pod not found. err: exit status 1, stderr: no cluster: exit status 1", "", {}},
      {"k8s namespace search fails", Env::k8s, {}, {Ok("agent-0"), Failed("denied")},
       {kFindPod, findNamespace("'agent-0'")},
       std::nullopt, "namespace for pod: agent-0 not found. err: exit status 1, stderr: denied: exit status 1", "",
       k8sConfig("", "agent-0")},
      {"k8s values with shell syntax stay one word each", Env::k8s, k8sConfig("a'b", "$(id)"), {Ok(kPolicy)},
       {"kubectl -n 'a'\\''b' exec '$(id)' -- cat /etc/qv/conf/rules/rules.policy"},
       kIds, "", "", k8sConfig("a'b", "$(id)")},
      {"k8s pod with shell syntax in the namespace search", Env::k8s, k8sConfig("", "x; touch /tmp/pwned"),
       {Ok("ns"), Ok(kPolicy)},
       {findNamespace("'x; touch /tmp/pwned'"),
        "kubectl -n 'ns' exec 'x; touch /tmp/pwned' -- cat /etc/qv/conf/rules/rules.policy"},
       kIds, "", "", k8sConfig("ns", "x; touch /tmp/pwned")},
  };
  // clang-format on

  for (const Case& c : cases) {
    // Names the case in a failure message; without it the shared assertions below would not tell
    // which row failed.
    SCOPED_TRACE(c.name);
    RecordingShell shell;
    shell.replies.assign(c.replies.begin(), c.replies.end());
    auto getter = makeGetter(c.env, shell);
    RecordingOutput out;
    model::State state;
    state.Out = &out;
    // A copy, because the getter writes the names it finds into the config it is given and the
    // table is const.
    model::Config config = c.config;

    auto got = getter->GetAssetIDs(state, config);
    const std::string printed = out.out;

    // Comparing the whole list catches extra, missing and reordered commands, such as an exec sent
    // after a failed search.
    EXPECT_EQ(shell.commands, c.commands);
    // A leftover reply means the getter stopped earlier than the case expects.
    EXPECT_TRUE(shell.replies.empty()) << "unused replies: " << shell.replies.size();
    EXPECT_EQ(printed, c.printed);
    // Checked after failures too: when the namespace search fails, the pod found before it stays
    // recorded as "agent-0".
    EXPECT_EQ(describe(config), describe(c.after));
    if (c.ids) {
      // ASSERT leaves the whole test, so later cases do not run, but it keeps the next line from
      // reading a value that is not there.
      ASSERT_TRUE(got.has_value()) << got.error().Plain();
      EXPECT_EQ(*got, *c.ids);
    } else {
      // The message is built only when the assertion fails, which is when *got exists; printing
      // the vector needs fmt/ranges.h.
      ASSERT_FALSE(got.has_value()) << fmt::format("{}", *got);
      EXPECT_EQ(got.error().Plain(), c.errorText);
    }
  }
}

TEST(AgentGetters, ContainerSearchWrapsTheShellError) {
  RecordingShell shell;
  shell.replies = {Failed("x")};
  agent::DockerGetter docker(shell);
  auto got = docker.GetAgentContainer();
  ASSERT_FALSE(got.has_value());
  // Has to stop the test on null, as the next lines go through the pointer.
  ASSERT_NE(got.error().Cause(), nullptr);
  EXPECT_EQ(got.error().Cause()->Plain(), "exit status 1");
  EXPECT_FALSE(got.error().Cause()->Ours());
}

// Three calls share one config and use five replies. The first finds nothing and its exec fails,
// the second searches again and finds c7, and the third goes straight to exec: 2 + 2 + 1 commands.
TEST(AgentGetters, DockerSearchesAgainOnlyWhileNothingWasFound) {
  RecordingShell shell;
  agent::DockerGetter getter(shell);
  model::State state;
  model::Config config;
  shell.replies = {Ok(""), Failed("no container"), Ok("c7\n"), Ok(kPolicy), Ok(kPolicy)};
  EXPECT_FALSE(getter.GetAssetIDs(state, config).has_value());
  EXPECT_TRUE(getter.GetAssetIDs(state, config).has_value());
  EXPECT_TRUE(getter.GetAssetIDs(state, config).has_value());
  EXPECT_EQ(shell.commands,
            (std::vector<std::string>{kFindContainer, "docker exec  cat /etc/qv/conf/rules/rules.policy",
                                      kFindContainer, "docker exec 'c7' cat /etc/qv/conf/rules/rules.policy",
                                      "docker exec 'c7' cat /etc/qv/conf/rules/rules.policy"}));
}

// The K8SConfig of the first Config stays bound: discoveries land there, and
// the tuning connection that shares it sees them.
TEST(AgentGetters, K8sBindsTheFirstConfigAndReusesWhatItFound) {
  RecordingShell shell;
  agent::K8SGetter getter(shell);
  model::State state;
  model::Config first;
  // Four replies serve two calls: pod search, namespace search and exec for the first, then a lone
  // exec for the second. A repeated search would take the policy as its answer.
  shell.replies = {Ok("agent-0"), Ok("tg"), Ok(kPolicy), Ok(kPolicy)};
  ASSERT_TRUE(getter.GetAssetIDs(state, first).has_value());
  ASSERT_TRUE(getter.GetAssetIDs(state, first).has_value());  // nothing searched again
  EXPECT_EQ(describe(first), describe(k8sConfig("tg", "agent-0")));

  model::Config other;
  // Succeeds without running a command, so the count stays at 4, and other stays blank because the
  // names are not copied into it.
  ASSERT_TRUE(getter.InitConf(other).has_value());
  EXPECT_EQ(describe(other), describe(model::Config{}));
  EXPECT_EQ(shell.commands.size(), 4u);
  // Index 3 is the second call's exec, built from the names that the first call found.
  EXPECT_EQ(shell.commands[3], "kubectl -n 'tg' exec 'agent-0' -- cat /etc/qv/conf/rules/rules.policy");
}

}  // namespace
