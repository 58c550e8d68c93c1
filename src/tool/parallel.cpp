/*
 * Turns a setting's text into a request count, or keeps the default and words a warning.
 */
#include "tool/parallel.h"

#include <fmt/format.h>

#include "text/integer.h"
#include "text/visible.h"

namespace tool {

Parallel ParallelFrom(const char* value) {
  Parallel out;
  if (value == nullptr) return out;
  const auto number = text::ParseInt(value, text::IntSyntax::decimal);
  // Zero would pass the unsigned comparison, so the lower bound needs its own test; 64 is taken,
  // 65 is not.
  if (number && *number >= 1 && static_cast<std::uint64_t>(*number) <= kMostParallel) {
    out.requests = static_cast<std::size_t>(*number);
    return out;
  }
  out.ignored = fmt::format("TARN_GATE_PARALLEL is {:?}, not a whole number from 1 to {}: {} requests at once are made",
                            text::Visible(value), kMostParallel, kDefaultParallel);
  return out;
}

}  // namespace tool
