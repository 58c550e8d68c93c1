// Decoding of the tuning service's answers. The service speaks JSON; an
// answer means what a lenient YAML reader (JSON being nearly a subset of
// YAML) makes of it, though plain JSON is read by a JSON reader that gives
// the same records far faster (decode_paths.h). Keys the records do not
// name are ignored, a null or missing value leaves the field at its zero
// value, and a value of the wrong kind (a mapping or list where a scalar
// belongs, a text where a number belongs) makes the whole answer
// undecodable. YAML aliases are refused.
#pragma once

#include <string_view>

#include "errors/error.h"
#include "model/tuning.h"

namespace model {

// One statistics mapping. "startupTime" (seconds since the epoch) lands in
// StartupTimeUnix; AssetId and StartupTime are the caller's to set. An empty
// document gives a record of zero values.
errors::Result<Statistics> DecodeStatistics(std::string_view yaml);

// A mapping whose "tuningEvents" holds the list of event mappings.
errors::Result<TuningEventsResponse> DecodeTuningEvents(std::string_view yaml);

}  // namespace model
