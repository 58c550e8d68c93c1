#include "agent/agent_getter.h"

#include <fmt/format.h>

#include "agent/rules_policy.h"
#include "agent/rules_report.h"
#include "model/state.h"
#include "text/visible.h"

namespace agent {

errors::Result<std::vector<std::string>> Adapter::GetAssetIDs(model::State& state, model::Config& /*config*/) {
  ports::ShellResult res = io_.ShellCmd(fmt::format("cat {}", kRulesPolicyPath));
  if (res.err) {
    printRulesFileFailure(*state.Out, res.errOut);
    return errors::Fail(*res.err);
  }
  return parseRules(res.out);
}

errors::Result<std::vector<std::string>> Adapter::parseRules(std::string_view rulesRaw) const {
  auto ids = readPolicyAssetIds(rulesRaw);
  if (!ids) return ids;
  // The agent may write an asset's ID with a closing slash; the tuning
  // service knows it without.
  for (std::string& id : *ids) {
    if (id.ends_with('/')) id.pop_back();
  }
  return ids;
}

void printRulesFileFailure(ports::Output& out, std::string_view errOut) {
  // The complaint of the program that read the policy (inside the agent's
  // container or pod, where that is) keeps its lines; any other control byte
  // in it is shown visibly.
  out.Print("\nFailed to get rules file: {} {}\n", kRulesPolicyPath, text::Visible(errOut, text::LineEnds::Keep));
}

std::unique_ptr<Adapter> NewAdapter(IO& io) { return std::make_unique<Adapter>(io); }

}  // namespace agent
