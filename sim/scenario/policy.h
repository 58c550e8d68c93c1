// The agent's rules policy for a list of asset IDs: one rule per asset, in
// order, with the other fields a real policy carries (of the right JSON
// types), so the tool's strict reading of the document is exercised.
#pragma once

#include <string>
#include <vector>

namespace sim {

std::string PolicyFor(const std::vector<std::string>& assets);

}  // namespace sim
