/*
 * Turns decisions grouped by asset into the text shown before and after a save. SendSummary has
 * byKind tally each asset's list and joins the counts into one line, while SentLine adds up the
 * list sizes over all assets.
 */
#include "menus/decision_summary.h"

#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "model/reports.h"
#include "text/visible.h"

namespace menus {

namespace {

std::string counted(size_t n, std::string_view word) { return fmt::format("{} {}{}", n, word, n == 1 ? "" : "s"); }

// How many of each decision, the known ones in menu order, any other after
// them in order of appearance.
std::vector<std::pair<std::string, size_t>> byKind(const std::vector<model::TuningDecision>& decisions) {
  std::vector<std::pair<std::string, size_t>> kinds;
  // Starting every known decision at zero fixes the menu order before counting. If benign is known
  // and x is not, the list x, benign, x gives benign 1, then x 2.
  for (std::string_view known : model::tuningDecisions) kinds.emplace_back(std::string(known), 0);
  for (const model::TuningDecision& d : decisions) {
    auto it = kinds.begin();
    while (it != kinds.end() && it->first != d.Decision) ++it;
    // Insertion may move the vector's storage, so the iterator is taken anew from insert before
    // the count is raised.
    if (it == kinds.end()) it = kinds.insert(kinds.end(), {d.Decision, 0});
    ++it->second;
  }
  std::erase_if(kinds, [](const auto& kind) { return kind.second == 0; });
  return kinds;
}

}  // namespace

std::string SendSummary(const ports::Aids& aids, const operations::DecisionsByAsset& pending) {
  if (pending.empty()) return "No decisions pending.\n";
  std::string out = "Decisions to send:\n";
  for (const auto& [asset, decisions] : pending) {
    out += "  ";
    out += text::Visible(asset);
    out += ':';
    // The first count follows the colon after a space, later ones after a comma.
    const char* separator = " ";
    for (const auto& [decision, count] : byKind(decisions)) {
      out += separator;
      out += fmt::format("{} {}", count, aids.Paint(ports::Mark::Decision, text::Visible(decision)));
      separator = ", ";
    }
    out += '\n';
  }
  return out;
}

std::string SentLine(const operations::DecisionsByAsset& sent) {
  size_t decisions = 0;
  for (const auto& [asset, list] : sent) decisions += list.size();
  return fmt::format("{} sent to {}\n", counted(decisions, "decision"), counted(sent.size(), "asset"));
}

}  // namespace menus
