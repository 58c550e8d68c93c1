// The two readers behind DecodeStatistics and DecodeTuningEvents, declared
// apart so that tests and the differential fuzz target can run both on the
// same answer. Everything else uses decode.h.
#pragma once

#include <string_view>

#include "errors/error.h"
#include "model/tuning.h"

namespace model::decoding {

// The lenient YAML reader, the measure of what an answer means: it reads
// JSON too, and a record comes out of the JSON reader only where this one
// would give the very same record. YAML aliases are refused: an answer of a
// few kilobytes could otherwise repeat one node into gigabytes of records.
errors::Result<Statistics> YamlStatistics(std::string_view yaml);
errors::Result<TuningEventsResponse> YamlTuningEvents(std::string_view yaml);

// What the JSON reader made of an answer.
enum class JsonVerdict {
  kDecoded,    // plain JSON, read into `value`
  kWrongKind,  // plain JSON with a value of the wrong kind: the answer is undecodable
  kNotPlain,   // not JSON, or JSON laid out in a way the YAML reader reads otherwise:
               // only the YAML reader can tell what it means
};

template <typename T>
struct JsonOutcome {
  JsonVerdict verdict = JsonVerdict::kNotPlain;
  T value{};
};

JsonOutcome<Statistics> JsonStatistics(std::string_view json);
JsonOutcome<TuningEventsResponse> JsonTuningEvents(std::string_view json);

}  // namespace model::decoding
