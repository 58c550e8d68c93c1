// The parser of the agent's rules policy, a JSON document, which every
// getter reads wherever the agent runs.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "errors/error.h"

namespace agent {

// The assetId of every rule under "rulebase"."rulesConfig", in rule order,
// one trailing "/" removed. Keys match exactly or else regardless of letter
// case; unknown keys are skipped; null leaves a field as it is. A value of a
// type the policy layout does not allow, anywhere, fails the whole read, as
// does text that is not one JSON document.
errors::Result<std::vector<std::string>> ParseRules(std::string_view policy);

}  // namespace agent
