// How many requests a fetch over every asset makes at once.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace tool {

inline constexpr std::size_t kDefaultParallel = 16;
// More would ask too much of one service for little gain: the time of a
// fetch is the assets times the round trip over the requests at once.
inline constexpr std::size_t kMostParallel = 64;

struct Parallel {
  std::size_t requests = kDefaultParallel;
  // Why the value given was not taken, for a warning; none when it was.
  std::optional<std::string> ignored;
};

// The value of TARN_GATE_PARALLEL (unset: the default): a whole number from 1
// (one asset after another) to kMostParallel. Anything else keeps the default
// and says why.
Parallel ParallelFrom(const char* value);

}  // namespace tool
