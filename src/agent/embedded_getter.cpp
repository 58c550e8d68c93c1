/*
 * Runs cat on the policy through the given IO and passes the text to ParseRules; on failure the
 * command's stderr goes to the state's output and its error is returned without added context.
 */
#include "agent/embedded_getter.h"

#include <fmt/format.h>

#include "agent/parse_rules.h"
#include "agent/rules_report.h"
#include "model/state.h"

namespace agent {

errors::Result<std::vector<std::string>> EmbeddedGetter::GetAssetIDs(model::State& state, model::Config& /*config*/) {
  ports::ShellResult res = io_.ShellCmd(fmt::format("cat {}", kRulesPolicyPath));
  if (res.err) {
    PrintRulesFileFailure(*state.Out, res.errOut);
    return errors::Fail(*res.err);
  }
  return ParseRules(res.out);
}

std::unique_ptr<EmbeddedGetter> NewEmbeddedGetter(IO& io) { return std::make_unique<EmbeddedGetter>(io); }

}  // namespace agent
