#include "agent/rules_report.h"

#include "text/visible.h"

namespace agent {

void PrintRulesFileFailure(ports::Output& out, std::string_view errOut) {
  // The complaint of the program that read the policy (inside the agent's
  // container or pod, where that is) keeps its lines; any other control byte
  // in it is shown visibly.
  out.Print("\nFailed to get rules file: {} {}\n", kRulesPolicyPath, text::Visible(errOut, text::LineEnds::Keep));
}

}  // namespace agent
