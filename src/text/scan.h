// Word-at-a-time byte search for the CSV codec: large logs answers are
// scanned eight bytes per step instead of one.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace text::scan {

inline constexpr uint64_t Broadcast(unsigned char c) { return 0x0101010101010101ULL * c; }

// The high bit of each byte of the result is set exactly where x has a
// zero byte; no carry crosses bytes, so the first set bit is exact.
inline constexpr uint64_t ZeroBytes(uint64_t x) {
  constexpr uint64_t k7F = 0x7F7F7F7F7F7F7F7FULL;
  return ~(((x & k7F) + k7F) | x | k7F);
}

inline uint64_t Load(const char* p) {
  uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

// The first of a, b or c in [p, end), or end.
inline const char* FindAny(const char* p, const char* end, char a, char b, char c) {
  if constexpr (std::endian::native == std::endian::little) {
    const uint64_t ka = Broadcast(a), kb = Broadcast(b), kc = Broadcast(c);
    while (end - p >= 8) {
      const uint64_t w = Load(p);
      const uint64_t m = ZeroBytes(w ^ ka) | ZeroBytes(w ^ kb) | ZeroBytes(w ^ kc);
      if (m != 0) return p + (std::countr_zero(m) >> 3);
      p += 8;
    }
  }
  for (; p < end; ++p) {
    if (*p == a || *p == b || *p == c) return p;
  }
  return end;
}

// How many bytes of [p, end) equal a, and how many equal b.
inline void Count(const char* p, const char* end, char a, char b, size_t& na, size_t& nb) {
  na = nb = 0;
  const uint64_t ka = Broadcast(a), kb = Broadcast(b);
  while (end - p >= 8) {
    const uint64_t w = Load(p);
    na += std::popcount(ZeroBytes(w ^ ka));
    nb += std::popcount(ZeroBytes(w ^ kb));
    p += 8;
  }
  for (; p < end; ++p) {
    na += *p == a;
    nb += *p == b;
  }
}

}  // namespace text::scan
