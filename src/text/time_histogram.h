// Requests over time in a fixed amount of memory, whatever the number of
// requests and whatever order their times come in: the logs of a suggestion
// are read once, from the first byte to the last, and are not sorted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace text {

class TimeHistogram {
 public:
  TimeHistogram();

  // One request at ms (milliseconds since 1970, UTC).
  void Add(int64_t ms);

  uint64_t Count() const { return count_; }
  // The earliest and latest time added; 0 while Count() is 0.
  int64_t First() const { return first_; }
  int64_t Last() const { return last_; }

  struct Buckets {
    int64_t start = 0;              // ms of the first bucket's start
    int64_t width = 0;              // ms each bucket spans
    std::vector<uint64_t> counts;   // requests per bucket, in time order
  };
  // The requests in consecutive buckets of a round width (1, 2, 3 or 5
  // times a power of ten of milliseconds, seconds as 1, 2, 3, 5, 10, 20, 30,
  // minutes likewise, hours as 1, 2, 3, 6, 12, days as 1, 2, 4, 7, 14, 28,
  // then doubling), each starting at a multiple of its width since 1970:
  // the narrowest width that covers First() to Last() in at most 48
  // buckets, which then takes at least 24 of them unless the whole span is
  // shorter than 24 widths of the finest width allowed. That is a
  // millisecond, or a second when no time had a fraction of a second.
  // Every bucket's count is exact. Empty when nothing was added.
  Buckets Result() const;

 private:
  void Widen();

  // The fine buckets: a ring indexed by (time / width_) mod its size, which
  // holds every time added because their span stays under size * width_.
  std::vector<uint64_t> ring_;
  size_t level_ = 0;  // of the fine widths
  int64_t width_;
  uint64_t count_ = 0;
  int64_t first_ = 0;
  int64_t last_ = 0;
  bool fractions_ = false;  // a time with a fraction of a second was added
};

// A bucket width as the summary names it: "1ms", "250ms", "30s", "5m",
// "6h", "7d"; in the largest unit that divides it.
std::string WidthText(int64_t ms);

}  // namespace text
