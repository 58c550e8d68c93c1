/*
 * Tests suggestions against the filters by comparing lower-cased text. The wanted side has to be
 * in lower case too: Matches folds the search text itself, but takes severities and decisions as
 * LowerList makes them, so an entry such as "High" would match nothing.
 */
#include "commands/event_filter.h"

#include <algorithm>

#include "text/ascii.h"

namespace commands {
namespace {

bool containsFolded(std::string_view haystack, std::string_view foldedNeedle) {
  return text::ToLower(haystack).find(foldedNeedle) != std::string::npos;
}

bool oneOf(const std::vector<std::string>& wanted, std::string_view value) {
  // An empty list sets no condition, so a filter that was not given passes every value.
  return wanted.empty() || std::ranges::find(wanted, text::ToLower(text::TrimSpace(value))) != wanted.end();
}

}  // namespace

bool EventFilter::Matches(const model::TuneEvent& event) const {
  if (!text.empty()) {
    const std::string folded = text::ToLower(text);
    if (!containsFolded(event.EventTitle, folded) && !containsFolded(event.ID, folded)) return false;
  }
  return oneOf(severities, event.Severity) && oneOf(decisions, event.Decision);
}

std::vector<std::string> LowerList(std::string_view value) {
  std::vector<std::string> items;
  while (true) {
    const size_t comma = value.find(',');
    const std::string_view item = text::TrimSpace(value.substr(0, comma));
    if (!item.empty()) items.push_back(text::ToLower(item));
    // Tested after the item is stored, so the text behind the last comma counts: "High, ,critical"
    // gives "high" and "critical".
    if (comma == std::string_view::npos) break;
    value.remove_prefix(comma + 1);
  }
  return items;
}

}  // namespace commands
