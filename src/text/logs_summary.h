// The summary of a suggestion's request logs that an operator decides from:
// how many requests, over what time, from how many sources, to which URLs
// with which methods, what the responses were, which parameters matched and
// with which samples. Made in one pass over the records (the pass that reads
// them as they arrive), in bounded memory, with no I/O: the records come in
// blocks as the CSV readers hand them on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/csv.h"
#include "text/tally.h"
#include "text/time_histogram.h"

namespace text {

struct SummaryLimits {
  // Distinct values counted exactly in each column; past it, estimated.
  size_t exactDistinct = 1'000'000;
  // Longer values are cut to this many bytes before they are counted.
  size_t valueBytes = 4096;
  // What the count tables of all columns may take together. With the rest
  // of the tool (the answer arriving, the block being read) the summary
  // stays within 64 MiB.
  size_t tableBytes = size_t{40} << 20;
};

// What is counted, each from the columns of its row in kFacets.
enum class Facet { sources, identifiers, urls, methods, responses, parameters, severities, samples };

struct FacetDef {
  Facet facet;
  std::string_view name;                 // its key in the JSON form
  std::string_view title;                // its heading in the text forms
  std::vector<std::string_view> columns;  // counted together as one value
  size_t top;                            // most frequent values kept
};
const FacetDef& DefOf(Facet facet);
// In the order the summary shows them.
const std::vector<FacetDef>& Facets();

struct FacetSummary {
  Facet facet;
  std::vector<std::string> columns;  // those of its definition that the table has
  uint64_t distinct = 0;
  bool exact = true;                  // distinct and the top list are exact
  std::vector<Tally::Entry> top;      // most frequent first
};

struct TimeSummary {
  std::string column;
  // The earliest and latest time, as written in the table; empty when no
  // time could be read.
  std::string first;
  std::string last;
  uint64_t unreadable = 0;  // requests whose time could not be read
  TimeHistogram::Buckets buckets;
};

struct LogsSummary {
  uint64_t requests = 0;                 // data rows
  std::optional<TimeSummary> time;       // when the table has a time column
  std::vector<FacetSummary> facets;      // those whose columns the table has
  const FacetSummary* Find(Facet f) const;
};

// Takes the records of a logs table block by block, the first record being
// the header, and sums them up. A column that the table lacks is left out;
// source identifiers are shown only where they differ from the source IPs.
class LogsSummarizer {
 public:
  explicit LogsSummarizer(SummaryLimits limits = {});
  LogsSummarizer(const LogsSummarizer&) = delete;
  LogsSummarizer& operator=(const LogsSummarizer&) = delete;

  void Take(const CsvTable& block);
  LogsSummary Finish() const;

 private:
  struct Counted {
    const FacetDef* def;
    std::vector<std::string> names;
    std::vector<size_t> columns;
    Tally tally;
    std::vector<std::string_view> parts;  // of the row being taken
    uint64_t key;
  };
  void Start(const CsvTable& block, size_t row);
  void TakeTime(std::string_view value);

  SummaryLimits limits_;
  TallyBudget budget_;
  bool started_ = false;
  uint64_t requests_ = 0;
  std::optional<size_t> timeColumn_;
  std::string timeName_;
  TimeHistogram histogram_;
  uint64_t unreadable_ = 0;
  std::string first_;
  std::string last_;
  std::vector<Counted> counted_;
  // Where sourceIp and sourceIdentifier stand, and whether they ever differ.
  std::optional<size_t> ipColumn_;
  std::optional<size_t> identifierColumn_;
  bool identifiersDiffer_ = false;
};

}  // namespace text
