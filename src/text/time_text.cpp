/*
 * Writes broken-down times as text by appending zero-padded fields; both public forms share one
 * date-and-clock writer and differ in separator, offset and zone.
 */
#include "text/time_text.h"

#include <cstdlib>

namespace text {
namespace {

void Digits(std::string& out, int64_t v, int width) {
  char buf[24];
  int n = 0;
  // Negated as unsigned, because the magnitude of the smallest int64_t does not fit a signed one.
  uint64_t u = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  do {
    buf[n++] = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u != 0);
  while (n < width) buf[n++] = '0';
  if (v < 0) out += '-';
  while (n > 0) out += buf[--n];
}

void DateAndClock(std::string& out, const ZonedTime& t, char between) {
  Digits(out, t.year, 4);
  out += '-';
  Digits(out, t.month, 2);
  out += '-';
  Digits(out, t.day, 2);
  out += between;
  Digits(out, t.hour, 2);
  out += ':';
  Digits(out, t.minute, 2);
  out += ':';
  Digits(out, t.second, 2);
}

}  // namespace

void AppendTimeText(std::string& out, const ZonedTime& t) {
  DateAndClock(out, t, ' ');
  const int32_t minutes = t.offset_seconds / 60;
  // The sign is written apart from the digits: at -30 minutes the hour part is 0 and cannot carry
  // it.
  out += minutes < 0 ? " -" : " +";
  Digits(out, std::abs(minutes) / 60, 2);
  Digits(out, std::abs(minutes) % 60, 2);
  out += ' ';
  out += t.zone;
}

bool AppendRfc3339(std::string& out, const ZonedTime& t) {
  const int32_t minutes = t.offset_seconds / 60;
  // Tested before anything is appended, so failure leaves out untouched; 1439 minutes passes as 23
  // hours.
  if (t.year < 0 || t.year > 9999 || std::abs(minutes) / 60 >= 24) return false;
  DateAndClock(out, t, 'T');
  if (t.offset_seconds == 0) {
    out += 'Z';
    return true;
  }
  out += minutes < 0 ? '-' : '+';
  Digits(out, std::abs(minutes) / 60, 2);
  out += ':';
  Digits(out, std::abs(minutes) % 60, 2);
  return true;
}

}  // namespace text
