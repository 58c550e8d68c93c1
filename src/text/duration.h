// Elapsed time as the log lines show it: 1m23.25s, 2h0m0s, 250ms, 1.5µs,
// 10ns, 0s. From one second up the units are h, m and s, leading zero units
// left out, with the shortest exact decimal fraction of the seconds; below
// one second a single unit (ms, µs or ns) with a fraction where needed.
#pragma once

#include <chrono>
#include <string>

namespace text {

std::string DurationText(std::chrono::nanoseconds d);

}  // namespace text
