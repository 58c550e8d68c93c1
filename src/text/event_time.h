// The times of logged requests: the service writes each request's time as
// RFC 3339 text ("2024-11-15T08:10:20.031Z"), which the logs summary reads
// into milliseconds to place the request in time, and writes back for the
// edges of its time buckets.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace text {

// Milliseconds since 1970-01-01 00:00:00 UTC of an RFC 3339 time:
// YYYY-MM-DD, "T" (or "t" or a blank), hh:mm:ss, an optional fraction of any
// length (read to the millisecond, the rest dropped), and the zone as "Z",
// "z" or +hh:mm / -hh:mm. A second of 60 (a leap second) counts as the first
// second of the next minute. Nothing else is a time: no zone, a day the
// month does not have, text before or after.
std::optional<int64_t> ParseRfc3339Millis(std::string_view text);

// The UTC time of ms as RFC 3339 text: "2024-11-15T08:10:00Z", or with
// millis "2024-11-15T08:10:00.250Z". Years outside 0..9999 are written with
// as many digits as they need, and a sign when negative.
std::string UtcText(int64_t ms, bool millis = false);

}  // namespace text
