// The service answers in JSON, which the JSON reader takes far faster than
// the YAML reader builds its node tree. Whatever the JSON reader cannot
// settle alone goes to the YAML reader: answers that are not JSON, JSON that
// the YAML reader would read differently, and answers with a value of the
// wrong kind, so that the error is worded (with its line) as it always was.
#include "model/decode.h"

#include "model/decode_paths.h"


#include "text/visible.h"

namespace model {

errors::Result<Statistics> DecodeStatistics(std::string_view yaml) {
  auto json = decoding::JsonStatistics(yaml);
  if (json.verdict == decoding::JsonVerdict::kDecoded) return std::move(json.value);
  return decoding::YamlStatistics(yaml);
}

errors::Result<TuningEventsResponse> DecodeTuningEvents(std::string_view yaml) {
  auto json = decoding::JsonTuningEvents(yaml);
  if (json.verdict == decoding::JsonVerdict::kDecoded) return std::move(json.value);
  return decoding::YamlTuningEvents(yaml);
}

}  // namespace model
