/*
 * Converts between RFC 3339 text and milliseconds since 1970, using integer arithmetic alone.
 * Parsing checks the fixed positions first, then the ranges, then the fraction and zone, and ends
 * by combining days and time of day. Writing goes the other way, splitting off whole days before
 * the calendar date is worked out.
 */
#include "text/event_time.h"

#include <fmt/format.h>

namespace text {
namespace {

constexpr int64_t kMsPerDay = 86'400'000;

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
constexpr int64_t DaysFromCivil(int64_t y, int m, int d) {
  // Years are counted from March, so a leap day falls at the end of its year: January and February
  // belong to the year before.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  // March is month 0 here and February 11. The fraction gives the days before a month: for April
  // (153 * 1 + 2) / 5 = 31, the length of March.
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 400 years have 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01.
  return era * 146097 + doe - 719468;
}

struct Civil {
  int64_t year;
  int month;
  int day;
};

constexpr Civil CivilFromDays(int64_t z) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // Takes the leap days out so that dividing by 365 gives a year of 0 to 399. On the last day,
  // 146096, this is (146096 - 100 + 4 - 1) / 365 = 399; without the last term it would be 400.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  return {yoe + era * 400 + (m <= 2), m, d};
}

constexpr int DaysInMonth(int64_t y, int m) {
  constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return m == 2 && leap ? 29 : kDays[m - 1];
}

// Reads `count` decimal digits at s[at]; false when one is not a digit.
bool Digits(std::string_view s, size_t at, size_t count, int& value) {
  if (at + count > s.size()) return false;
  value = 0;
  for (size_t i = at; i < at + count; ++i) {
    const char c = s[i];
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

bool At(std::string_view s, size_t at, char c) { return at < s.size() && s[at] == c; }

}  // namespace

std::optional<int64_t> ParseRfc3339Millis(std::string_view s) {
  int year, month, day, hour, minute, second;
  if (!Digits(s, 0, 4, year) || !At(s, 4, '-') || !Digits(s, 5, 2, month) || !At(s, 7, '-') ||
      !Digits(s, 8, 2, day)) {
    return std::nullopt;
  }
  if (!At(s, 10, 'T') && !At(s, 10, 't') && !At(s, 10, ' ')) return std::nullopt;
  if (!Digits(s, 11, 2, hour) || !At(s, 13, ':') || !Digits(s, 14, 2, minute) || !At(s, 16, ':') ||
      !Digits(s, 17, 2, second)) {
    return std::nullopt;
  }
  // The month is tested before DaysInMonth is called, because it indexes a table of twelve
  // entries.
  if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hour > 23 || minute > 59 ||
      second > 60) {
    return std::nullopt;
  }
  size_t at = 19;
  int64_t millis = 0;
  if (At(s, at, '.')) {
    ++at;
    const size_t digits = at;
    int64_t scale = 100;
    while (at < s.size() && s[at] >= '0' && s[at] <= '9') {
      // After three digits scale is 0, so further ones are checked but add nothing: ".0319" gives
      // 0 + 30 + 1 + 0 = 31.
      millis += (s[at] - '0') * scale;
      scale /= 10;
      ++at;
    }
    if (at == digits) return std::nullopt;
  }
  int64_t offset = 0;  // minutes east of UTC
  if (At(s, at, 'Z') || At(s, at, 'z')) {
    ++at;
  } else if (At(s, at, '+') || At(s, at, '-')) {
    int oh, om;
    if (!Digits(s, at + 1, 2, oh) || !At(s, at + 3, ':') || !Digits(s, at + 4, 2, om) || oh > 23 || om > 59) {
      return std::nullopt;
    }
    offset = (s[at] == '-' ? -1 : 1) * (oh * 60 + om);
    at += 6;
  } else {
    return std::nullopt;
  }
  if (at != s.size()) return std::nullopt;
  // East of UTC the local clock is ahead, so the offset is subtracted: 10:00+02:00 is 08:00 UTC.
  const int64_t seconds = ((DaysFromCivil(year, month, day) * 24 + hour) * 60 + minute - offset) * 60 + second;
  return seconds * 1000 + millis;
}

std::string UtcText(int64_t ms, bool millis) {
  // Rounds down, not toward zero, so that inDay is never negative: -1 gives day -1 and inDay
  // 86399999, which is 23:59:59.999 on 1969-12-31.
  const int64_t days = ms >= 0 ? ms / kMsPerDay : -((-ms + kMsPerDay - 1) / kMsPerDay);
  const int64_t inDay = ms - days * kMsPerDay;
  const Civil c = CivilFromDays(days);
  const int64_t secs = inDay / 1000;
  std::string out = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", c.year, c.month, c.day, secs / 3600,
                                secs / 60 % 60, secs % 60);
  if (millis) out += fmt::format(".{:03}", inDay % 1000);
  out += 'Z';
  return out;
}

}  // namespace text
