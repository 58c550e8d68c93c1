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
// HyperLogLog with 2^12 registers: a standard error of about 1.6 %.
constexpr int kSketchBits = 12;
constexpr size_t kRegisters = size_t{1} << kSketchBits;

// The 64x64-bit product folded to 64 bits: the mixing step of the hash.
uint64_t Mix(uint64_t a, uint64_t b) {
  const unsigned __int128 r = static_cast<unsigned __int128>(a) * b;
  return static_cast<uint64_t>(r) ^ static_cast<uint64_t>(r >> 64);
}

uint64_t Load32(const char* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// A seeded hash in the manner of wyhash: the values of a logs table are
// short (addresses, paths, methods), and one is hashed per column of every
// row, so a value of up to 16 bytes costs two loads and two products. Well
// spread in every bit, as the sketch needs.
uint64_t Hash(std::string_view s, uint64_t seed) {
  constexpr uint64_t k0 = 0xa0761d6478bd642fULL, k1 = 0xe7037ed1a0b428dbULL, k2 = 0x8ebc6af09c88c6e3ULL;
  const char* p = s.data();
  size_t n = s.size();
  seed ^= Mix(seed ^ k0, k1);
  uint64_t a = 0, b = 0;
  if (n <= 16) {
    if (n >= 8) {
      a = scan::Load(p);
      b = scan::Load(p + n - 8);
    } else if (n >= 4) {
      a = Load32(p);
      b = Load32(p + n - 4);
    } else if (n > 0) {
      const auto byte = [&](size_t i) { return static_cast<uint64_t>(static_cast<unsigned char>(p[i])); };
      a = byte(0) << 16 | byte(n >> 1) << 8 | byte(n - 1);
    }
  } else {
    for (; n > 16; p += 16, n -= 16) seed = Mix(scan::Load(p) ^ k1, scan::Load(p + 8) ^ seed);
    a = scan::Load(p + n - 16);
    b = scan::Load(p + n - 8);
  }
  return Mix(k1 ^ s.size(), Mix(a ^ k1, b ^ seed) ^ k2);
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

Tally::~Tally() { budget_.Give(slots_.size() * sizeof(Slot)); }

Tally::Tally(Tally&& other) noexcept
    : parts_(other.parts_),
      keep_(other.keep_),
      limit_(other.limit_),
      budget_(other.budget_),
      slots_(std::move(other.slots_)),
      used_(other.used_),
      overflowed_(other.overflowed_),
      saturated_(other.saturated_),
      leaders_(std::move(other.leaders_)),
      leastLeader_(other.leastLeader_),
      registers_(std::move(other.registers_)) {
  other.slots_.clear();
}

bool Tally::Grow() {
  // At most three quarters full, and never larger than the exact limit needs.
  const size_t most = limit_ + limit_ / 3 + 1;
  const size_t size = slots_.empty() ? std::min(kFirstSlots, most) : std::min(slots_.size() * 2, most);
  if (size <= slots_.size() || !budget_.Take(size * sizeof(Slot))) return false;
  std::vector<Slot> grown(size, Slot{0, 0});
  for (const Slot& s : slots_) {
    if (s.key == 0) continue;
    size_t at = Home(s.key, size);
    while (grown[at].key != 0) at = at + 1 == size ? 0 : at + 1;
    grown[at] = s;
  }
  budget_.Give(slots_.size() * sizeof(Slot));
  slots_.swap(grown);
  return true;
}

void Tally::Prefetch(uint64_t key) const {
  if (!slots_.empty()) __builtin_prefetch(&slots_[Home(key, slots_.size())]);
}

void Tally::Add(std::span<const std::string_view> parts) { Add(Fingerprint(parts), parts); }

void Tally::Add(uint64_t key, std::span<const std::string_view> parts) {
  const size_t size = slots_.size();
  if (size > 0) {
    for (size_t at = Home(key, size);; at = at + 1 == size ? 0 : at + 1) {
      Slot& s = slots_[at];
      if (s.key == key) {
        if (s.count == std::numeric_limits<uint32_t>::max()) {
          saturated_ = true;
          return;
        }
        const uint64_t count = ++s.count;
        if (leaders_.size() < keep_ || count > leastLeader_) Lead(key, count, parts);
        return;
      }
      if (s.key == 0) break;
    }
  }
  // A value not met before.
  Sketch(key);
  if (overflowed_) return;
  if (used_ >= limit_ || ((used_ + 1) * 4 > slots_.size() * 3 && !Grow())) {
    overflowed_ = true;
    return;
  }
  size_t at = Home(key, slots_.size());
  while (slots_[at].key != 0) at = at + 1 == slots_.size() ? 0 : at + 1;
  slots_[at] = Slot{key, 1};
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
