#include "agent/k8s_getter.h"

#include <fmt/format.h>

#include "agent/parse_rules.h"
#include "agent/rules_report.h"
#include "model/state.h"
#include "text/shell_quote.h"
#include "text/visible.h"

namespace agent {
namespace {

// One line per pod: namespace, name and container images; the names of the
// pods that run the agent image are printed back to back.
constexpr std::string_view kFindAgentPod =
    "kubectl get pods --all-namespaces "
    "-o=jsonpath='{range .items[*]}{.metadata.namespace}{\" \"}{.metadata.name}{\" \"}"
    "{.spec.containers[*].image}{\"\\n\"}{end}' | grep 'tarngate/agent' | awk '{printf \"%s\", $2}'";

}  // namespace

errors::Result<std::vector<std::string>> K8SGetter::GetAssetIDs(model::State& state, model::Config& config) {
  if (auto bound = InitConf(config); !bound) return errors::Fail(bound.error());

  const model::K8SConfig& k8s = config.k8s;
  std::string nsPart = k8s.Namespace.empty() ? std::string() : "-n " + text::ShellWord(k8s.Namespace);
  ports::ShellResult res = io_.ShellCmd(
      fmt::format("kubectl {} exec {} -- cat {}", nsPart, text::ShellWord(k8s.AgentPodName), kRulesPolicyPath));
  if (res.err) {
    PrintRulesFileFailure(*state.Out, res.errOut);
    return errors::Fail(*res.err);
  }
  return ParseRules(res.out);
}

// Binds the K8SConfig that the tuning connection shares and completes the
// agent pod and its namespace where the command line left them empty. What a
// search prints is taken as it comes, empty or not.
errors::Status K8SGetter::InitConf(model::Config& config) {
  if (conf_ == nullptr) conf_ = &config.k8s;

  if (conf_->AgentPodName.empty()) {
    ports::ShellResult res = io_.ShellCmd(kFindAgentPod);
    if (res.err) {
      return errors::Fail(
          errors::Wrapf(res.err, "agent pod not found. err: {}, stderr: {}", res.err->Plain(),
                        text::VisibleOutput(res.errOut)));
    }
    conf_->AgentPodName = res.out;
  }

  if (conf_->Namespace.empty()) {
    ports::ShellResult res = io_.ShellCmd("kubectl get pods -A | grep " + text::ShellWord(conf_->AgentPodName) +
                                          " | awk '{printf \"%s\", $1}'");
    if (res.err) {
      return errors::Fail(errors::Wrapf(res.err, "namespace for pod: {} not found. err: {}, stderr: {}",
                                        text::VisibleOutput(conf_->AgentPodName), res.err->Plain(),
                                        text::VisibleOutput(res.errOut)));
    }
    conf_->Namespace = res.out;
  }
  return {};
}

std::unique_ptr<K8SGetter> NewK8SGetter(IO& io) { return std::make_unique<K8SGetter>(io); }

}  // namespace agent
