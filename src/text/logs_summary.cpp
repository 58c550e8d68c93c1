/*
 * Counts the rows of a logs table as its blocks arrive and turns the counts into one summary. The
 * first row taken is the header: it fixes where the time, the source columns and each facet's
 * values stand, and those positions serve every later block. Each data row then updates the
 * histogram and one tally per facet that has a column in the table, all tallies sharing one
 * budget. Finish reads this state without changing it.
 */
#include "text/logs_summary.h"

#include <utility>

#include "text/event_time.h"
#include "text/utf8.h"

namespace text {
namespace {

// The request's time. Tables without eventTime may carry it as time.
constexpr std::string_view kTimeColumns[] = {"eventTime", "time"};

// The last column of this name, as the logs view takes the last one too.
std::optional<size_t> ColumnOf(const CsvTable& block, size_t header, std::string_view name) {
  std::optional<size_t> found;
  for (size_t c = 0; c < block.Fields(header); ++c) {
    if (block.Field(header, c) == name) found = c;
  }
  return found;
}

}  // namespace

const std::vector<FacetDef>& Facets() {
  static const std::vector<FacetDef> defs = {
      {Facet::sources, "sources", "Sources", {"sourceIp"}, 10},
      {Facet::identifiers, "identifiers", "Identifiers", {"sourceIdentifier"}, 10},
      {Facet::urls, "urls", "URLs", {"httpUriPath"}, 10},
      {Facet::methods, "methods", "Methods", {"httpMethod"}, 10},
      {Facet::responses, "responses", "Responses", {"httpResponseCode"}, 10},
      {Facet::parameters, "parameters", "Parameters", {"matchedParameter", "matchedLocation"}, 10},
      {Facet::severities, "severities", "Severities", {"severity", "confidence"}, 10},
      {Facet::samples, "samples", "Samples", {"matchedSample"}, 5},
  };
  return defs;
}

const FacetDef& DefOf(Facet facet) {
  for (const FacetDef& def : Facets()) {
    if (def.facet == facet) return def;
  }
  return Facets().front();
}

const FacetSummary* LogsSummary::Find(Facet f) const {
  for (const FacetSummary& s : facets) {
    if (s.facet == f) return &s;
  }
  return nullptr;
}

LogsSummarizer::LogsSummarizer(SummaryLimits limits) : limits_(limits), budget_(limits.tableBytes) {}

void LogsSummarizer::Start(const CsvTable& block, size_t header) {
  started_ = true;
  for (std::string_view name : kTimeColumns) {
    // The assignment is the test: eventTime wins when both columns exist, and timeColumn_ stays
    // empty when neither does.
    if ((timeColumn_ = ColumnOf(block, header, name))) {
      timeName_ = name;
      break;
    }
  }
  ipColumn_ = ColumnOf(block, header, "sourceIp");
  identifierColumn_ = ColumnOf(block, header, "sourceIdentifier");
  counted_.reserve(Facets().size());
  for (const FacetDef& def : Facets()) {
    std::vector<std::string> names;
    std::vector<size_t> columns;
    for (std::string_view name : def.columns) {
      if (auto col = ColumnOf(block, header, name)) {
        names.emplace_back(name);
        columns.push_back(*col);
      }
    }
    // One column of a pair is enough: with severity but no confidence, the facet is counted with
    // parts = 1.
    if (columns.empty()) continue;
    const size_t parts = columns.size();
    counted_.push_back({&def, std::move(names), std::move(columns),
                        Tally(parts, def.top, limits_.exactDistinct, budget_), {}, 0});
  }
}

void LogsSummarizer::TakeTime(std::string_view value) {
  const std::optional<int64_t> ms = ParseRfc3339Millis(value);
  if (!ms) {
    ++unreadable_;
    return;
  }
  // Both comparisons need the histogram as it stood before this time, so Add comes last. They are
  // strict: among equal times the first one read keeps its text.
  const bool none = histogram_.Count() == 0;
  if (none || *ms < histogram_.First()) first_.assign(CutUtf8(value, limits_.valueBytes));
  if (none || *ms > histogram_.Last()) last_.assign(CutUtf8(value, limits_.valueBytes));
  histogram_.Add(*ms);
}

void LogsSummarizer::Take(const CsvTable& block) {
  size_t r = 0;
  // In the first block with rows, row 0 goes to Start and counting begins at row 1; in later
  // blocks r stays 0, so their first row is data.
  if (!started_ && block.Rows() > 0) Start(block, r++);
  for (; r < block.Rows(); ++r) {
    ++requests_;
    if (timeColumn_) TakeTime(block.Field(r, *timeColumn_));
    // One differing row settles it for the whole table, so the comparison stops from then on.
    if (ipColumn_ && identifierColumn_ && !identifiersDiffer_) {
      identifiersDiffer_ = block.Field(r, *ipColumn_) != block.Field(r, *identifierColumn_);
    }
    // The values of the row first, and their places asked for, so that the
    // tables' look-ups wait for memory together.
    for (Counted& c : counted_) {
      c.parts.clear();
      // The key is made from the cut values, so values that differ only past the cut count as one.
      for (size_t col : c.columns) c.parts.push_back(CutUtf8(block.Field(r, col), limits_.valueBytes));
      c.key = Fingerprint(c.parts);
      c.tally.Prefetch(c.key);
    }
    for (Counted& c : counted_) c.tally.Add(c.key, c.parts);
  }
}

LogsSummary LogsSummarizer::Finish() const {
  LogsSummary out;
  out.requests = requests_;
  if (timeColumn_) {
    TimeSummary t;
    t.column = timeName_;
    t.first = first_;
    t.last = last_;
    t.unreadable = unreadable_;
    t.buckets = histogram_.Result();
    out.time = std::move(t);
  }
  // With a header but no data rows identifiersDiffer_ is still false, so identifiers are left out
  // then too if sourceIp exists.
  for (const Counted& c : counted_) {
    // Identifiers that only repeat the source IPs say nothing more.
    if (c.def->facet == Facet::identifiers && ipColumn_ && !identifiersDiffer_) continue;
    Tally::Result r = c.tally.Finish();
    out.facets.push_back({c.def->facet, c.names, r.distinct, r.exact, std::move(r.top)});
  }
  return out;
}

}  // namespace text
