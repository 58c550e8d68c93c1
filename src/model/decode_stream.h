// Decoding an answer as it arrives: the records decode.h gives for the whole
// text, read in one pass without holding the answer, against a budget.
//
// Plain JSON (what the service sends) is read by the JSON reader as it comes
// in. An answer that is not plain JSON is read by the YAML reader, as the
// whole-text decoding does, but only up to a size: the YAML reader builds a
// tree of a few hundred bytes for every byte of such an answer. Larger ones
// are refused with a message that says so. Values of the wrong kind are
// worded as the YAML reader words them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "errors/error.h"
#include "model/interfaces.h"
#include "model/record_cost.h"
#include "model/tuning.h"

namespace model {

struct StreamLimits {
  // The largest answer that is not plain JSON and still goes to the YAML
  // reader (one at a time: a tree of 128 KiB is some 30 MiB).
  std::size_t yamlAnswer = 128 * 1024;
  // How much of the beginning of an answer is kept for the log.
  std::size_t shownHead = 4096;
  // A phrase to look for anywhere in the answer (see StreamedAnswer::found).
  std::string_view lookFor;
};

template <typename T>
struct StreamedAnswer {
  enum class Verdict {
    kDecoded,       // value holds the records, charged to the budget
    kUndecodable,   // error says why
    kBudgetSaidNo,  // the records would take more than the budget gave; the rest was not read
    kSourceFailed,  // the request failed while the answer came in
  };
  Verdict verdict = Verdict::kUndecodable;
  T value{};
  std::optional<errors::Error> error;
  // Whether the answer held StreamLimits::lookFor.
  bool found = false;
  // The first StreamLimits::shownHead bytes, and how many came in all.
  std::string head;
  std::uint64_t size = 0;
};

StreamedAnswer<TuningEventsResponse> ReadTuningEvents(AnswerSource& source, RecordBudget& budget,
                                                      const StreamLimits& limits = {});
StreamedAnswer<Statistics> ReadStatistics(AnswerSource& source, RecordBudget& budget, const StreamLimits& limits = {});

}  // namespace model
