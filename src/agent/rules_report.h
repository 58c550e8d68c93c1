// The line the getters print when the rules policy cannot be read where the
// agent runs.
#pragma once

#include <string_view>

#include "ports/output.h"

namespace agent {

// "\nFailed to get rules file: <path> <stderr>\n" on standard output.
void printRulesFileFailure(ports::Output& out, std::string_view errOut);

}  // namespace agent
