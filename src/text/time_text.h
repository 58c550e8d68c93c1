// Text forms of a point in time already broken down in some zone. Turning a
// clock value into local fields is the caller's business; these only write.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace text {

struct ZonedTime {
  int64_t year = 1970;
  int month = 1;   // 1..12
  int day = 1;     // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int32_t offset_seconds = 0;  // east of UTC
  std::string_view zone;       // the zone's abbreviation, e.g. "EET"
};

// "2024-11-13 17:58:26 +0200 EET": the form in which reports show a time.
// The offset keeps hours and minutes; whole seconds only, so no fraction.
void AppendTimeText(std::string& out, const ZonedTime& t);

// "2024-11-13T17:58:26+02:00", "Z" for a zero offset. Fails, appending
// nothing, for a year outside 0..9999 or an offset of 24 hours or more,
// which that form cannot carry.
bool AppendRfc3339(std::string& out, const ZonedTime& t);

}  // namespace text
