// The summary of a suggestion's logs as its screen shows it at a terminal,
// above the menu: the evidence for one decision at a glance.
#pragma once

#include <cstddef>
#include <string>

#include "text/logs_summary.h"

namespace menus {

// At most eleven lines, an empty one first: the requests and their time
// span, a sparkline of the requests over time (Unicode blocks, or "#" where
// unicode is false), then for each column the table has, the number of
// distinct values and the three most frequent with their share. Each line
// is cut to fit columns characters; values are written visibly
// (text::Visible).
std::string SummaryBlock(const text::LogsSummary& summary, bool unicode, size_t columns);

}  // namespace menus
