// Which suggestions an events command lists: every filter given must hold.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "model/tuning.h"

namespace commands {

struct EventFilter {
  // -q: in the title (the URL, source, parameter name or value the
  // suggestion is about) or in the event ID. ASCII letters match in either
  // case, as an operator searching a long list expects ("login" finds
  // "/api/Login"); every other byte as it is.
  std::string text;
  // -severity: any of these, in lower case ("critical", "high").
  std::vector<std::string> severities;
  // -decision: any of these, in lower case ("benign", "dismiss").
  std::vector<std::string> decisions;

  bool Empty() const { return text.empty() && severities.empty() && decisions.empty(); }
  bool Matches(const model::TuneEvent& event) const;
};

// The items of a comma-separated option value, trimmed and in lower case;
// empty items are left out ("High, critical" gives high and critical).
std::vector<std::string> LowerList(std::string_view value);

}  // namespace commands
