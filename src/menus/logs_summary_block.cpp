#include "menus/logs_summary_block.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "text/summary_text.h"
#include "text/visible.h"

namespace menus {
namespace {

constexpr size_t kLabel = 12;       // the width of the labels at the left
constexpr size_t kShown = 3;        // most frequent values per line
constexpr size_t kValueWidth = 28;  // characters of one of them

std::string Label(std::string_view label) {
  std::string out(label);
  out.resize(std::max(kLabel, out.size() + 1), ' ');
  return out;
}

// A value; of a pair, the second value says what it is: "user in body",
// "High, confidence Medium".
std::string ValueText(text::Facet facet, const text::Tally::Entry& e, bool unicode) {
  std::string v = e.values[0].empty() ? "(empty)" : text::Visible(e.values[0]);
  if (e.values.size() > 1) {
    v += facet == text::Facet::severities ? ", confidence " : " in ";
    v += text::Visible(e.values[1]);
  }
  return text::CutToWidth(v, kValueWidth, unicode);
}

std::string RequestsLine(const text::LogsSummary& s) {
  std::string line = Label("Requests") + text::CountText(s.requests);
  if (!s.time) return line;
  const text::TimeSummary& t = *s.time;
  if (!t.first.empty()) line += fmt::format(" from {} to {}", text::Visible(t.first), text::Visible(t.last));
  if (t.unreadable > 0) line += fmt::format(", {} without a readable {}", text::CountText(t.unreadable), t.column);
  return line;
}

std::string FacetLine(const text::FacetSummary& f, uint64_t requests, bool unicode) {
  std::string line = Label(text::DefOf(f.facet).title);
  line += (f.exact ? text::CountText(f.distinct) : text::AboutText(f.distinct)) + " distinct";
  for (size_t i = 0; i < f.top.size() && i < kShown; ++i) {
    line += fmt::format("{} {} {}", i == 0 ? ":" : ",", ValueText(f.facet, f.top[i], unicode),
                        text::PercentText(f.top[i].count, requests));
  }
  return line;
}

}  // namespace

std::string SummaryBlock(const text::LogsSummary& summary, bool unicode, size_t columns) {
  std::vector<std::string> lines;
  lines.push_back(RequestsLine(summary));
  if (summary.time && summary.time->buckets.counts.size() > 1) {
    const auto& b = summary.time->buckets;
    lines.push_back(Label("Over time") + text::Sparkline(b.counts, unicode) + "  " + text::WidthText(b.width) +
                    " each");
  }
  for (const auto& f : summary.facets) lines.push_back(FacetLine(f, summary.requests, unicode));

  // A line as wide as the terminal would already wrap on some terminals.
  const size_t room = columns > 1 ? columns - 1 : 79;
  std::string out = "\n";
  for (const std::string& line : lines) out += text::CutToWidth(line, room, unicode) + "\n";
  return out;
}

}  // namespace menus
