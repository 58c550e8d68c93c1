#include "text/tally.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "text/scan.h"

namespace text {
namespace {

constexpr size_t kFirstSlots = 64;
constexpr size_t kSlotBytes = sizeof(uint64_t) + sizeof(uint32_t);
// HyperLogLog with 2^12 registers: a standard error of about 1.6 %.
constexpr int kSketchBits = 12;
constexpr size_t kRegisters = size_t{1} << kSketchBits;

// MurmurHash64A, seeded: fast on the short values of a logs table, and well
// spread in every bit, as the sketch needs.
uint64_t Hash(std::string_view s, uint64_t seed) {
  constexpr uint64_t m = 0xc6a4a7935bd1e995ULL;
  constexpr int r = 47;
  uint64_t h = seed ^ (s.size() * m);
  const char* p = s.data();
  size_t n = s.size();
  for (; n >= 8; p += 8, n -= 8) {
    uint64_t k = scan::Load(p);
    k *= m;
    k ^= k >> r;
    k *= m;
    h ^= k;
    h *= m;
  }
  if (n > 0) {
    uint64_t k = 0;
    std::memcpy(&k, p, n);
    h ^= k;
    h *= m;
  }
  h ^= h >> r;
  h *= m;
  h ^= h >> r;
  return h;
}

// The slot where the search for key starts: its high bits scaled to the
// table, so that the table need not be a power of two.
size_t Home(uint64_t key, size_t slots) {
  return static_cast<size_t>((static_cast<unsigned __int128>(key) * slots) >> 64);
}

}  // namespace

bool TallyBudget::Take(size_t bytes) {
  if (bytes > left_) return false;
  left_ -= bytes;
  return true;
}

uint64_t Fingerprint(std::span<const std::string_view> parts) {
  uint64_t h = 0x9e3779b97f4a7c15ULL;
  for (std::string_view p : parts) h = Hash(p, h);
  return h == 0 ? 1 : h;  // 0 marks a free slot
}

Tally::Tally(size_t parts, size_t keep, size_t exactLimit, TallyBudget& budget)
    : parts_(parts), keep_(keep), limit_(exactLimit), budget_(budget), registers_(kRegisters) {
  leaders_.reserve(keep_);
}

Tally::~Tally() { budget_.Give(keys_.size() * kSlotBytes); }

Tally::Tally(Tally&& other) noexcept
    : parts_(other.parts_),
      keep_(other.keep_),
      limit_(other.limit_),
      budget_(other.budget_),
      keys_(std::move(other.keys_)),
      counts_(std::move(other.counts_)),
      used_(other.used_),
      overflowed_(other.overflowed_),
      saturated_(other.saturated_),
      leaders_(std::move(other.leaders_)),
      leastLeader_(other.leastLeader_),
      registers_(std::move(other.registers_)) {
  other.keys_.clear();
}

bool Tally::Grow() {
  // At most three quarters full, and never larger than the exact limit needs.
  const size_t most = limit_ + limit_ / 3 + 1;
  const size_t slots = keys_.empty() ? std::min(kFirstSlots, most) : std::min(keys_.size() * 2, most);
  if (slots <= keys_.size() || !budget_.Take(slots * kSlotBytes)) return false;
  std::vector<uint64_t> keys(slots, 0);
  std::vector<uint32_t> counts(slots, 0);
  for (size_t i = 0; i < keys_.size(); ++i) {
    if (keys_[i] == 0) continue;
    size_t at = Home(keys_[i], slots);
    while (keys[at] != 0) at = at + 1 == slots ? 0 : at + 1;
    keys[at] = keys_[i];
    counts[at] = counts_[i];
  }
  budget_.Give(keys_.size() * kSlotBytes);
  keys_.swap(keys);
  counts_.swap(counts);
  return true;
}

void Tally::Add(std::span<const std::string_view> parts) {
  const uint64_t key = Fingerprint(parts);
  if (!keys_.empty()) {
    const size_t slots = keys_.size();
    for (size_t at = Home(key, slots);; at = at + 1 == slots ? 0 : at + 1) {
      if (keys_[at] == key) {
        if (counts_[at] == std::numeric_limits<uint32_t>::max()) {
          saturated_ = true;
          return;
        }
        const uint64_t count = ++counts_[at];
        if (leaders_.size() < keep_ || count > leastLeader_) Lead(key, count, parts);
        return;
      }
      if (keys_[at] == 0) break;
    }
  }
  // A value not met before.
  Sketch(key);
  if (overflowed_) return;
  if (used_ >= limit_ || ((used_ + 1) * 4 > keys_.size() * 3 && !Grow())) {
    overflowed_ = true;
    return;
  }
  size_t at = Home(key, keys_.size());
  while (keys_[at] != 0) at = at + 1 == keys_.size() ? 0 : at + 1;
  keys_[at] = key;
  counts_[at] = 1;
  ++used_;
  if (leaders_.size() < keep_ || 1 > leastLeader_) Lead(key, 1, parts);
}

// Keeps the leaders the most frequent values: a non-leader comes here only
// when its count passes the least leader's, and a leader's count only grows,
// so the least leader's count never falls. A value left out at the end was
// last counted (or pushed out) at or below a least that has only grown since:
// no value outside the leaders is more frequent than any of them.
void Tally::Lead(uint64_t key, uint64_t count, std::span<const std::string_view> parts) {
  auto least = [this] {
    leastLeader_ = std::ranges::min(leaders_, {}, &Leader::count).count;
  };
  for (Leader& l : leaders_) {
    if (l.key != key) continue;
    const bool wasLeast = l.count == leastLeader_;
    l.count = count;
    if (wasLeast && leaders_.size() == keep_) least();
    return;
  }
  if (keep_ == 0) return;
  Leader* slot = nullptr;
  if (leaders_.size() < keep_) {
    slot = &leaders_.emplace_back();
  } else {
    slot = &*std::ranges::find(leaders_, leastLeader_, &Leader::count);
  }
  slot->key = key;
  slot->count = count;
  slot->values.resize(parts.size());
  for (size_t i = 0; i < parts.size(); ++i) slot->values[i].assign(parts[i]);
  if (leaders_.size() == keep_) least();
}

void Tally::Sketch(uint64_t key) {
  const size_t index = key >> (64 - kSketchBits);
  const uint64_t rest = (key << kSketchBits) | (uint64_t{1} << (kSketchBits - 1));
  const auto rank = static_cast<uint8_t>(std::countl_zero(rest) + 1);
  registers_[index] = std::max(registers_[index], rank);
}

double Tally::Estimate() const {
  const double m = static_cast<double>(kRegisters);
  double sum = 0;
  size_t zeros = 0;
  for (uint8_t r : registers_) {
    sum += std::ldexp(1.0, -r);
    zeros += r == 0;
  }
  const double raw = 0.7213 / (1 + 1.079 / m) * m * m / sum;
  // Few values: counting the empty registers is the better estimate.
  if (raw <= 2.5 * m && zeros > 0) return m * std::log(m / static_cast<double>(zeros));
  return raw;
}

Tally::Result Tally::Finish() const {
  Result out;
  out.exact = !overflowed_ && !saturated_;
  out.distinct = used_;
  if (overflowed_) out.distinct = std::max<uint64_t>(used_ + 1, static_cast<uint64_t>(std::llround(Estimate())));
  std::vector<const Leader*> order;
  for (const Leader& l : leaders_) order.push_back(&l);
  std::ranges::sort(order, [](const Leader* a, const Leader* b) {
    return a->count != b->count ? a->count > b->count : a->values < b->values;
  });
  for (const Leader* l : order) out.top.push_back({l->values, l->count});
  return out;
}

}  // namespace text
