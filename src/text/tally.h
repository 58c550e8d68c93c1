// Counting the values of one column (or a pair of columns) of a logs table
// in one pass and bounded memory: how many distinct values, and which come
// most often, how often. The logs of a suggestion can hold millions of
// requests from a million sources; the tool must not grow with them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace text {

// The memory that the count tables of several tallies may take together.
class TallyBudget {
 public:
  explicit TallyBudget(size_t bytes) : left_(bytes) {}
  // Takes bytes when that many are left.
  bool Take(size_t bytes);
  void Give(size_t bytes) { left_ += bytes; }

 private:
  size_t left_;
};

class Tally {
 public:
  // Values made of `parts` fields each; the `keep` most frequent are kept
  // with their text. Counts are exact while at most exactLimit distinct
  // values came and their table fits in the budget; past that the values
  // already known are still counted, the others only estimated.
  Tally(size_t parts, size_t keep, size_t exactLimit, TallyBudget& budget);
  ~Tally();
  Tally(Tally&&) noexcept;
  Tally(const Tally&) = delete;
  Tally& operator=(const Tally&) = delete;
  Tally& operator=(Tally&&) = delete;

  // One occurrence of a value; parts.size() is the tally's parts.
  void Add(std::span<const std::string_view> parts);
  // The same for a value whose fingerprint is known already.
  void Add(uint64_t key, std::span<const std::string_view> parts);
  // Asks for the memory where key is looked for, so that the look-ups of
  // several tallies of one row wait for memory together rather than in turn.
  void Prefetch(uint64_t key) const;

  struct Entry {
    std::vector<std::string> values;  // one per part
    uint64_t count = 0;
  };
  struct Result {
    uint64_t distinct = 0;
    // False when distinct is an estimate and the top values were counted
    // only among the values known before the limit.
    bool exact = true;
    std::vector<Entry> top;  // most frequent first; ties by value
  };
  Result Finish() const;

 private:
  struct Leader {
    uint64_t key = 0;
    uint64_t count = 0;
    std::vector<std::string> values;
  };
  bool Grow();
  void Lead(uint64_t key, uint64_t count, std::span<const std::string_view> parts);
  void Sketch(uint64_t key);
  double Estimate() const;

  size_t parts_;
  size_t keep_;
  size_t limit_;
  TallyBudget& budget_;
  // Open addressing over fingerprints (0 for a free slot), each beside its
  // count, so that a look-up touches one place; twelve bytes a slot.
#pragma pack(push, 4)
  struct Slot {
    uint64_t key;
    uint32_t count;
  };
#pragma pack(pop)
  std::vector<Slot> slots_;
  size_t used_ = 0;
  bool overflowed_ = false;  // a value could not be taken into the table
  bool saturated_ = false;   // a count reached the most the table holds
  // The most frequent values so far, with their text. A value that becomes
  // more frequent than the least of them takes its place, so at the end they
  // hold the most frequent of all (see Lead).
  std::vector<Leader> leaders_;
  uint64_t leastLeader_ = 0;
  // A HyperLogLog sketch of every distinct value, for the estimate.
  std::vector<uint8_t> registers_;
};

// The fingerprint of a value of several parts.
uint64_t Fingerprint(std::span<const std::string_view> parts);

}  // namespace text
