#include "text/time_histogram.h"

#include <algorithm>
#include <array>

#include <fmt/format.h>

namespace text {
namespace {

constexpr int64_t kSecond = 1000;
constexpr int64_t kMinute = 60 * kSecond;
constexpr int64_t kHour = 60 * kMinute;
constexpr int64_t kDay = 24 * kHour;

// Fine buckets held. Each fine width below is at most 28 times the one
// before, so once the times have forced a wider one they span at least
// 2048 / 28 = 73 fine buckets: enough to choose 24 to 48 round buckets.
constexpr size_t kFine = 2048;

// The round widths a summary shows, each at most twice the one before, so
// that the narrowest one with at most 48 buckets has at least 24. Past the
// end of the list they double.
constexpr std::array<int64_t, 37> kRound = {
    1, 2, 3, 5, 10, 20, 30, 50, 100, 200, 300, 500,                                                 //
    kSecond, 2 * kSecond, 3 * kSecond, 5 * kSecond, 10 * kSecond, 20 * kSecond, 30 * kSecond,         //
    kMinute, 2 * kMinute, 3 * kMinute, 5 * kMinute, 10 * kMinute, 20 * kMinute, 30 * kMinute,         //
    kHour, 2 * kHour, 3 * kHour, 6 * kHour, 12 * kHour,                                             //
    kDay, 2 * kDay, 4 * kDay, 7 * kDay, 14 * kDay, 28 * kDay};

// The fine widths, each dividing every round width from itself on, so that a
// round bucket is always a whole number of fine ones. Past the end they
// double, as the round widths do.
constexpr std::array<int64_t, 10> kFineWidths = {1,       10,      100,   kSecond, 10 * kSecond,
                                                 kMinute, 10 * kMinute, kHour, kDay, 28 * kDay};

int64_t FineWidth(size_t level) {
  if (level < kFineWidths.size()) return kFineWidths[level];
  return kFineWidths.back() << (level - kFineWidths.size() + 1);
}

int64_t RoundWidth(size_t i) {
  if (i < kRound.size()) return kRound[i];
  return kRound.back() << (i - kRound.size() + 1);
}

int64_t FloorDiv(int64_t a, int64_t b) {
  const int64_t q = a / b;
  return q - ((a % b != 0) && ((a < 0) != (b < 0)));
}

size_t Slot(int64_t bucket) { return static_cast<size_t>(bucket) & (kFine - 1); }

}  // namespace

TimeHistogram::TimeHistogram() : ring_(kFine), width_(FineWidth(0)) {}

void TimeHistogram::Add(int64_t ms) {
  const int64_t first = count_ == 0 ? ms : std::min(first_, ms);
  const int64_t last = count_ == 0 ? ms : std::max(last_, ms);
  while (FloorDiv(last, width_) - FloorDiv(first, width_) >= static_cast<int64_t>(kFine)) Widen();
  first_ = first;
  last_ = last;
  ++count_;
  fractions_ = fractions_ || ms % kSecond != 0;
  ++ring_[Slot(FloorDiv(ms, width_))];
}

void TimeHistogram::Widen() {
  const int64_t wider = FineWidth(level_ + 1);
  std::vector<uint64_t> next(kFine);
  if (count_ > 0) {
    for (int64_t b = FloorDiv(first_, width_), end = FloorDiv(last_, width_); b <= end; ++b) {
      next[Slot(FloorDiv(b * width_, wider))] += ring_[Slot(b)];
    }
  }
  ring_.swap(next);
  width_ = wider;
  ++level_;
}

TimeHistogram::Buckets TimeHistogram::Result() const {
  Buckets out;
  if (count_ == 0) return out;
  const int64_t finest = fractions_ ? 1 : kSecond;
  size_t i = 0;
  int64_t width = RoundWidth(0);
  for (;; width = RoundWidth(++i)) {
    if (width < width_ || width < finest) continue;
    if (FloorDiv(last_, width) - FloorDiv(first_, width) < 48) break;
  }
  const int64_t firstBucket = FloorDiv(first_, width);
  out.start = firstBucket * width;
  out.width = width;
  out.counts.assign(static_cast<size_t>(FloorDiv(last_, width) - firstBucket + 1), 0);
  for (int64_t b = FloorDiv(first_, width_), end = FloorDiv(last_, width_); b <= end; ++b) {
    out.counts[static_cast<size_t>(FloorDiv(b * width_, width) - firstBucket)] += ring_[Slot(b)];
  }
  return out;
}

std::string WidthText(int64_t ms) {
  for (auto [unit, name] : {std::pair{kDay, "d"}, {kHour, "h"}, {kMinute, "m"}, {kSecond, "s"}}) {
    if (ms >= unit && ms % unit == 0) return fmt::format("{}{}", ms / unit, name);
  }
  return fmt::format("{}ms", ms);
}

}  // namespace text
