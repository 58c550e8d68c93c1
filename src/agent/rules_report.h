// Where the agent keeps its rules policy, and the line the getters print
// when it cannot be read where the agent runs.
#pragma once

#include <string_view>

#include "ports/output.h"

namespace agent {

inline constexpr std::string_view kRulesPolicyPath = "/etc/qv/conf/rules/rules.policy";

// "\nFailed to get rules file: <path> <stderr>\n" on standard output.
void PrintRulesFileFailure(ports::Output& out, std::string_view errOut);

}  // namespace agent
