#include "text/duration.h"

#include <cstdint>

namespace text {
namespace {

// Writes the lowest 'prec' decimal digits of v as a fraction without its
// trailing zeros (nothing at all when they are all zero) and returns v
// without those digits. Digits are produced backwards into buf ending at w.
uint64_t Fraction(char* buf, int& w, uint64_t v, int prec) {
  bool print = false;
  for (int i = 0; i < prec; ++i) {
    const int digit = static_cast<int>(v % 10);
    print = print || digit != 0;
    if (print) buf[--w] = static_cast<char>('0' + digit);
    v /= 10;
  }
  if (print) buf[--w] = '.';
  return v;
}

void Integer(char* buf, int& w, uint64_t v) {
  do {
    buf[--w] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
}

}  // namespace

std::string DurationText(std::chrono::nanoseconds d) {
  const int64_t n = d.count();
  if (n == 0) return "0s";
  uint64_t u = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
  char buf[40];
  int w = sizeof buf;
  constexpr uint64_t kSecond = 1'000'000'000;
  if (u < kSecond) {
    int prec;
    const char* unit;
    if (u < 1'000) {
      prec = 0;
      unit = "ns";
    } else if (u < 1'000'000) {
      prec = 3;
      unit = "\xC2\xB5s";  // µs
    } else {
      prec = 6;
      unit = "ms";
    }
    const std::string_view suffix(unit);
    w -= static_cast<int>(suffix.size());
    suffix.copy(buf + w, suffix.size());
    u = Fraction(buf, w, u, prec);
    Integer(buf, w, u);
  } else {
    buf[--w] = 's';
    u = Fraction(buf, w, u, 9);
    Integer(buf, w, u % 60);
    u /= 60;
    if (u > 0) {
      buf[--w] = 'm';
      Integer(buf, w, u % 60);
      u /= 60;
      if (u > 0) {
        buf[--w] = 'h';
        Integer(buf, w, u);
      }
    }
  }
  if (n < 0) buf[--w] = '-';
  return std::string(buf + w, sizeof buf - w);
}

}  // namespace text
