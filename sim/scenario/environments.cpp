/*
 * Builds the JSON document that maps program names to answer rules for one kind of host.
 * ScenarioFor prepares the policy and picks Docker, Kubernetes or Embedded, which assemble their
 * lists from Answer and PolicyAnswer. The order of the rules is part of their meaning: the first
 * fit wins, so exact patterns stand before the broad prefixes that give the error answers.
 */
#include "scenario/environments.h"

#include <fmt/core.h>

#include "scenario/policy.h"

namespace sim {
namespace {

using Json = nlohmann::ordered_json;
using Args = std::vector<std::string>;

// Nothing here evaluates this template. It is compared as plain text with the caller's argument,
// so it must match that argument character for character.
constexpr const char* kInspectFormat = "--format={{range .NetworkSettings.Networks}}{{println .IPAddress}}{{end}}";

// The policy as the program prints it: held in the rule, or read from the
// policy file when there is one.
struct Policy {
  // Ignored by PolicyAnswer when file is set.
  std::string text;
  std::string file;
};

// The match key is "args" or "prefix". Empty texts and a zero status are left out, since the
// reader of the rules falls back to those same values.
Json Answer(const char* match, Args args, std::string out, std::string err = "", int status = 0) {
  Json r;
  r[match] = std::move(args);
  if (!out.empty()) r["stdout"] = std::move(out);
  if (!err.empty()) r["stderr"] = std::move(err);
  if (status != 0) r["status"] = status;
  return r;
}

// With a policy file the rule carries just its path, so the scenario stays small however many
// assets there are.
Json PolicyAnswer(const char* match, Args args, const Policy& policy) {
  if (policy.file.empty()) return Answer(match, std::move(args), policy.text);
  Json r;
  r[match] = std::move(args);
  r["stdout_file"] = policy.file;
  return r;
}

Json Docker(const ScenarioOptions& o, const Policy& policy) {
  // The IDs in this listing are the constants the inspect rule below uses, so an ID read from here
  // can be passed back to inspect.
  std::string ps = fmt::format(
      "CONTAINER ID   IMAGE                             COMMAND                  CREATED      STATUS      "
      "PORTS     NAMES\n"
      "{}   tarngate/agent:1.4.2              \"/usr/bin/agent-run\"     3 days ago   Up 3 days             "
      "tarn-gate-agent\n"
      "{}   tarngate/lumeweave-tuning:1.4.2   \"/usr/local/bin/tuni…\"   3 days ago   Up 3 days   80/tcp    "
      "lumeweave-tuning\n"
      "c41d0e7a95b3   postgres:15                       \"docker-entrypoint.s…\"   3 days ago   Up 3 days   "
      "5432/tcp  tarn-gate-db\n",
      kAgentContainer, kTuningContainer);
  Json rules = Json::array();
  rules.push_back(Answer("args", {"ps"}, ps));
  rules.push_back(Answer("args", {"inspect", kInspectFormat, kTuningContainer}, o.tuning_ip + "\n"));
  // Answers an inspect call with the format but no container, as happens when a caller found no ID
  // to pass. The broader inspect rule after it would otherwise give the wrong message.
  rules.push_back(Answer("args", {"inspect", kInspectFormat}, "",
                         "\"docker inspect\" requires at least 1 argument.\nSee 'docker inspect --help'.\n", 1));
  rules.push_back(Answer("prefix", {"inspect"}, "", "Error: No such object\n", 1));
  // Any container name is accepted, but the rest must be exactly cat and the policy path; other
  // exec calls fall to the next rule.
  rules.push_back(PolicyAnswer("args", {"exec", "*", "cat", kPolicyPath}, policy));
  rules.push_back(Answer("prefix", {"exec"}, "", "Error response from daemon: No such container\n", 1));
  // A braced pair that starts with a string becomes an object member, so this is {"docker":
  // [...]}.
  return Json{{"docker", std::move(rules)}};
}

Json Kubernetes(const ScenarioOptions& o, const Policy& policy) {
  const std::string& ns = o.namespace_name;
  // The namespace is padded to the nine characters of its heading: "tarn" gets five spaces. A
  // longer name is not cut and pushes its row to the right.
  std::string helm = fmt::format(
      "NAME     \tNAMESPACE\tREVISION\tUPDATED                                \tSTATUS  \tCHART          \tAPP VERSION\n"
      "tarn-gate\t{:<9}\t1       \t2024-11-13 17:58:26.386452 +0200 EET   \tdeployed\ttarn-gate-1.4.2\t1.4.2\n",
      ns);
  std::string all = fmt::format(
      "NAMESPACE     NAME                               READY   STATUS    RESTARTS   AGE\n"
      "kube-system   coredns-5d78c9869d-7xk2p           1/1     Running   0          12d\n"
      "kube-system   kube-proxy-n4c8w                   1/1     Running   0          12d\n"
      "{0:<13} {1:<34} 1/1     Running   0          3d\n"
      "{0:<13} {2:<34} 1/1     Running   0          3d\n"
      "{0:<13} tarn-gate-db-0                     1/1     Running   0          3d\n",
      ns, kAgentPod, kTuningPod);
  std::string one = fmt::format(
      "NAME                               READY   STATUS    RESTARTS   AGE\n"
      "{:<34} 1/1     Running   0          3d\n"
      "{:<34} 1/1     Running   0          3d\n"
      "tarn-gate-db-0                     1/1     Running   0          3d\n",
      kAgentPod, kTuningPod);
  // One line per pod: namespace, name, then its images. The agent pod has two images, so its line
  // has four words where the others have three.
  std::string images = fmt::format(
      "kube-system coredns-5d78c9869d-7xk2p registry.k8s.io/coredns/coredns:v1.10.1\n"
      "kube-system kube-proxy-n4c8w registry.k8s.io/kube-proxy:v1.27.3\n"
      "{0} {1} tarngate/agent:1.4.2 tarngate/agent-config:1.4.2\n"
      "{0} {2} tarngate/lumeweave-tuning:1.4.2\n"
      "{0} tarn-gate-db-0 postgres:15\n",
      ns, kAgentPod, kTuningPod);

  Json kubectl = Json::array();
  kubectl.push_back(Answer("args", {"get", "pods", "-A"}, all));
  kubectl.push_back(Answer("args", {"get", "pods", "-n", ns}, one));
  // Reached for another namespace, and also for the right one followed by more arguments, because
  // the rule above needs the exact list. The status stays 0, with the message on standard error.
  kubectl.push_back(Answer("prefix", {"get", "pods", "-n"}, "", "No resources found in that namespace.\n"));
  kubectl.push_back(Answer("prefix", {"get", "pods", "--all-namespaces"}, images));
  // The policy can be asked for with or without a leading namespace. Both forms must precede the
  // "-n" and "exec" prefixes, which would catch them and report a missing pod.
  kubectl.push_back(PolicyAnswer("args", {"-n", ns, "exec", "*", "--", "cat", kPolicyPath}, policy));
  kubectl.push_back(PolicyAnswer("args", {"exec", "*", "--", "cat", kPolicyPath}, policy));
  kubectl.push_back(Answer("prefix", {"-n"}, "", "Error from server (NotFound): pods not found\n", 1));
  kubectl.push_back(Answer("prefix", {"exec"}, "", "Error from server (NotFound): pods not found\n", 1));
  // An answer with no text and no status is just the pattern. The forwarding keys are added to it,
  // and the status must stay 0 for Rule::Forwards to hold. The ports follow the prefix, so they
  // are free.
  Json forward = Answer("prefix", {"port-forward", kTuningPod, "-n", ns}, "");
  if (!o.forward_to.empty()) forward["forward_to"] = o.forward_to;
  if (!o.forward_to_port_file.empty()) forward["forward_to_port_file"] = o.forward_to_port_file;
  kubectl.push_back(std::move(forward));
  kubectl.push_back(Answer("prefix", {"port-forward"}, "", "Error from server (NotFound): pods not found\n", 1));

  Json s;
  s["helm"] = Json::array({Answer("args", {"list", "-A"}, helm)});
  s["kubectl"] = std::move(kubectl);
  return s;
}

Json Embedded(const Policy& policy) {
  // The last line spells out the same path as kPolicyPath, which the cat rule uses, so the two
  // have to be changed together.
  std::string status =
      "---------------------------------------------\n"
      " tarn-gate agent\n"
      "---------------------------------------------\n"
      "Version: 1.4.2\n"
      "Status: Running\n"
      "Learning mode: on\n"
      "Policy: /etc/qv/conf/rules/rules.policy\n";
  Json s;
  s["veskctl"] = Json::array({Answer("args", {"-s"}, status)});
  s["cat"] = Json::array({PolicyAnswer("args", {kPolicyPath}, policy)});
  return s;
}

}  // namespace

// The policy text is made even when a policy file is named, but the file is not written here; the
// caller has to do that.
std::expected<Json, std::string> ScenarioFor(const ScenarioOptions& o) {
  Policy policy{PolicyFor(o.assets), o.policy_file};
  if (o.env == "docker") return Docker(o, policy);
  if (o.env == "k8s") {
    // Without a target the port-forward rule would have no forwarding key, and the call would
    // print nothing and exit with 0.
    if (o.forward_to.empty() && o.forward_to_port_file.empty()) {
      return std::unexpected("k8s needs --forward-to or --forward-to-port-file");
    }
    return Kubernetes(o, policy);
  }
  if (o.env == "embedded") return Embedded(policy);
  return std::unexpected("unknown environment: " + o.env + " (docker, k8s or embedded)");
}

}  // namespace sim
