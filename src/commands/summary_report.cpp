/*
 * Turns one finished summary into a report, as text or as JSON, keeping nothing between calls.
 * Both forms go through the summary in the same order: the event and its number of requests, the
 * time part when there is one, then the facets. The text helpers append to one string and measure
 * every cell or count before writing a line, since a column is as wide as its widest entry. The
 * JSON helpers return values that SummaryJson puts into the document.
 */
#include "commands/summary_report.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "commands/json_report.h"
#include "commands/reports.h"
#include "text/event_time.h"
#include "text/summary_text.h"
#include "text/visible.h"

namespace commands {
namespace {

using Json = nlohmann::ordered_json;

constexpr size_t kValueWidth = 60;  // characters of a value in a table
constexpr size_t kBarWidth = 40;    // of the longest bar of the chart

// Escaped first and cut after, so that the limit holds for the characters shown and no escape can
// widen a cell past it.
std::string ValueText(std::string_view value) {
  if (value.empty()) return "(empty)";
  return text::CutToWidth(text::Visible(value), kValueWidth, false);
}

// Pads by the width TextWidth gives, not by the number of bytes; a text already as wide is left
// whole.
std::string PadRight(std::string s, size_t width) {
  const size_t w = text::TextWidth(s);
  if (w < width) s.append(width - w, ' ');
  return s;
}

std::string PadLeft(const std::string& s, size_t width) {
  const size_t w = text::TextWidth(s);
  return w < width ? std::string(width - w, ' ') + s : s;
}

std::string DistinctText(const text::FacetSummary& f) {
  if (f.exact) return text::CountText(f.distinct) + " distinct";
  return text::AboutText(f.distinct) +
         " distinct (too many to count exactly: the counts below are of the values met first)";
}

// The facet's most frequent values as a table: one column per counted
// column, then the requests and their share, aligned.
void AppendTable(std::string& out, const text::FacetSummary& f, uint64_t requests) {
  out += fmt::format("\n{}: {}\n", text::DefOf(f.facet).title, DistinctText(f));
  std::vector<std::vector<std::string>> rows;
  // The headings are a row like the others, so they count for the widths, and rows.front() exists
  // even when the facet has no values.
  rows.push_back({f.columns.begin(), f.columns.end()});
  rows.back().insert(rows.back().end(), {"requests", "share"});
  for (const auto& e : f.top) {
    std::vector<std::string> row;
    for (const std::string& v : e.values) row.push_back(ValueText(v));
    row.push_back(text::CountText(e.count));
    // The share is of all requests, so the rows shown need not add up to the whole.
    row.push_back(text::PercentText(e.count, requests));
    rows.push_back(std::move(row));
  }
  std::vector<size_t> widths(rows.front().size(), 0);
  for (const auto& row : rows) {
    // Needs every row to have no more cells than the heading row, that is, one value per column in
    // each entry.
    for (size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], text::TextWidth(row[c]));
  }
  const size_t values = f.columns.size();
  for (const auto& row : rows) {
    std::string line;
    for (size_t c = 0; c < row.size(); ++c) {
      if (c > 0) line += "  ";
      line += c < values ? PadRight(row[c], widths[c]) : PadLeft(row[c], widths[c]);
    }
    out += line + "\n";
  }
}

void AppendTime(std::string& out, const text::TimeSummary& t) {
  if (!t.first.empty()) {
    out += fmt::format("First:        {}\n", text::Visible(t.first));
    out += fmt::format("Last:         {}\n", text::Visible(t.last));
  }
  if (t.unreadable > 0) {
    out += fmt::format("Unreadable:   {} without a readable {}, left out of the chart\n", text::CountText(t.unreadable),
                       t.column);
  }
  const auto& b = t.buckets;
  if (b.counts.empty()) return;
  out += fmt::format("\nRequests over time ({}, {} each, UTC):\n", t.column, text::WidthText(b.width));
  // Reached only with at least one bucket: max_element of an empty range gives its end, which must
  // not be dereferenced.
  const uint64_t most = *std::ranges::max_element(b.counts);
  size_t countWidth = 0;
  for (uint64_t c : b.counts) countWidth = std::max(countWidth, text::CountText(c).size());
  for (size_t i = 0; i < b.counts.size(); ++i) {
    const int64_t start = b.start + static_cast<int64_t>(i) * b.width;
    // With most at 200, a count of 50 gives 50 * 40 / 200 = 10 marks, and a count of 3 gives 0,
    // raised to 1. A count of 0 skips the division, so nothing is divided by zero even when all
    // counts are 0.
    const uint64_t c = b.counts[i];
    // A bucket with requests shows at least one mark.
    const size_t bar = c == 0 ? 0 : std::max<size_t>(1, static_cast<size_t>(c * kBarWidth / most));
    std::string line = fmt::format("{}  {}", text::UtcText(start, b.width % 1000 != 0),
                                   PadLeft(text::CountText(c), countWidth));
    if (bar > 0) line += "  " + std::string(bar, '#');
    out += line + "\n";
  }
}

Json TopJson(const text::FacetSummary& f, uint64_t requests) {
  Json top = Json::array();
  for (const auto& e : f.top) {
    Json entry = Json::object();
    for (size_t i = 0; i < f.columns.size(); ++i) entry[f.columns[i]] = e.values[i];
    entry["count"] = e.count;
    // A fraction of the requests, to four places.
    const double share = requests == 0 ? 0.0 : static_cast<double>(e.count) / static_cast<double>(requests);
    // For 2 of 3 requests, 0.66667 * 10000 rounds to 6667, which gives 0.6667.
    entry["share"] = std::round(share * 1e4) / 1e4;
    top.push_back(std::move(entry));
  }
  return top;
}

Json TimeJson(const text::TimeSummary& t) {
  Json time = {{"column", t.column},
               {"first", t.first.empty() ? Json(nullptr) : Json(t.first)},
               {"last", t.last.empty() ? Json(nullptr) : Json(t.last)},
               {"unreadable", t.unreadable}};
  const auto& b = t.buckets;
  if (b.counts.empty()) {
    time["bucketSeconds"] = nullptr;
  } else if (b.width % 1000 == 0) {
    time["bucketSeconds"] = b.width / 1000;
  } else {
    // Widths are in milliseconds: 60000 gives the integer 60 above, 500 gives 0.5 here.
    time["bucketSeconds"] = static_cast<double>(b.width) / 1000;
  }
  Json buckets = Json::array();
  for (size_t i = 0; i < b.counts.size(); ++i) {
    const int64_t start = b.start + static_cast<int64_t>(i) * b.width;
    buckets.push_back({{"start", text::UtcText(start, b.width % 1000 != 0)}, {"count", b.counts[i]}});
  }
  // An empty array when there are no buckets, so a script finds the key either way.
  time["buckets"] = std::move(buckets);
  return time;
}

}  // namespace

std::string SummaryText(const model::TuneEvent& event, const text::LogsSummary& summary) {
  std::string out;
  out += fmt::format("Tuning event: {}\n", Shown(event.ID));
  out += fmt::format("Asset:        {}\n", Shown(event.AssetId));
  out += fmt::format("Requests:     {}\n", text::CountText(summary.requests));
  if (summary.time) AppendTime(out, *summary.time);
  for (const auto& f : summary.facets) AppendTable(out, f, summary.requests);
  return out;
}

std::string SummaryJson(const model::TuneEvent& event, const text::LogsSummary& summary) {
  Json doc = {{"id", event.ID}, {"assetId", event.AssetId}, {"requests", summary.requests}};
  if (summary.time) doc["time"] = TimeJson(*summary.time);
  for (const auto& f : summary.facets) {
    doc[std::string(text::DefOf(f.facet).name)] = {
        {"columns", f.columns}, {"distinct", f.distinct}, {"exact", f.exact}, {"top", TopJson(f, summary.requests)}};
  }
  return JsonReport(doc);
}

}  // namespace commands
