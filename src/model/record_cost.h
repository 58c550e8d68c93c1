// What decoded records take in memory, and the budget they are decoded
// against. The service's answers are capped in bytes, but a record costs far
// more than its JSON: a minimal event of a few bytes is a record of some 250
// bytes before any of its texts. So a fetch measures its records as they are
// filled and stops at a budget rather than at a size of the answer.
#pragma once

#include <cstddef>
#include <string>

#include "model/tuning.h"

namespace model {

class RecordBudget {
 public:
  virtual ~RecordBudget() = default;
  // Room for bytes more, taken before they are allocated; false when there
  // is none, and the decoding stops (the budget knows why).
  virtual bool Take(std::size_t bytes) = 0;
  // Bytes freed again.
  virtual void Give(std::size_t bytes) = 0;
};

// A budget without a limit.
class NoBudget final : public RecordBudget {
 public:
  bool Take(std::size_t) override { return true; }
  void Give(std::size_t) override {}
};

// What the allocator hands out for a block of n bytes: its header and its
// rounding included, so that many small blocks are not counted as nothing.
constexpr std::size_t BlockBytes(std::size_t n) {
  if (n == 0) return 0;
  const std::size_t rounded = (n + 8 + 15) & ~std::size_t{15};
  return rounded < 32 ? 32 : rounded;
}

// The heap block of a text; short texts live inside the string itself.
inline std::size_t HeapBytes(const std::string& s) {
  return s.capacity() > 15 ? BlockBytes(s.capacity() + 1) : 0;
}

// What a record holds beyond its own size: its texts and lists.
std::size_t HeapBytes(const TuneEvent& event);
std::size_t HeapBytes(const Statistics& stats);

}  // namespace model
