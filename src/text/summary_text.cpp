/*
 * Formats counts, shares and bar rows as short text, and measures and cuts strings by decoded
 * character. CutToWidth asks TextWidth whether a cut is needed, and both step with DecodeRune, so
 * they agree on what one character is.
 */
#include "text/summary_text.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "text/utf8.h"

namespace text {

std::string CountText(uint64_t n) {
  std::string digits = std::to_string(n);
  std::string out;
  out.reserve(digits.size() + digits.size() / 3);
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where a multiple of three digits is still to come: in 383757, before index
    // 3.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

std::string AboutText(uint64_t n) {
  struct Unit {
    double size;
    const char* name;
  };
  for (Unit u : {Unit{1e9, "G"}, Unit{1e6, "M"}, Unit{1e3, "K"}}) {
    const double v = static_cast<double>(n) / u.size;
    if (v < 1) continue;
    // Two significant digits: 1.2 M, 12 M, 120 M.
    if (v < 9.95) return fmt::format("about {:.1f} {}", v, u.name);
    // The limits sit where rounding would add a digit: 9.96 M prints here as 10 M, not 10.0 M.
    if (v < 99.5) return fmt::format("about {:.0f} {}", v, u.name);
    return fmt::format("about {:.0f} {}", std::round(v / 10) * 10, u.name);
  }
  return "about " + std::to_string(n);
}

std::string PercentText(uint64_t part, uint64_t whole) {
  if (part == 0 || whole == 0) return "0%";
  const double p = 100.0 * static_cast<double>(part) / static_cast<double>(whole);
  // Anything smaller would round to 0.0% and look like none.
  if (p < 0.05) return "<0.1%";
  return fmt::format("{:.1f}%", p);
}

std::string Sparkline(const std::vector<uint64_t>& counts, bool unicode) {
  static constexpr std::string_view kBlocks[] = {"▁", "▂", "▃", "▄", "▅", "▆", "▇", "█"};
  const uint64_t most = counts.empty() ? 0 : *std::ranges::max_element(counts);
  std::string out;
  for (uint64_t c : counts) {
    if (c == 0) {
      out += ' ';
    } else if (!unicode) {
      out += '#';
    } else {
      // 1 to 8 eighths of the highest, rounded up: a single request shows.
      const uint64_t level = (c * 8 + most - 1) / most;
      // A nonzero c means most is at least 1, so the division is defined. With most 100, a count
      // of 1 gives 107 / 100 = 1 and 100 gives 899 / 100 = 8.
      out += kBlocks[level - 1];
    }
  }
  return out;
}

size_t TextWidth(std::string_view s) {
  size_t width = 0;
  for (size_t i = 0; i < s.size(); i += DecodeRune(s, i).size) ++width;
  return width;
}

std::string CutToWidth(std::string_view s, size_t columns, bool unicode) {
  if (TextWidth(s) <= columns) return std::string(s);
  const std::string_view ellipsis = unicode ? "…" : "...";
  // Width in characters, not bytes: "…" takes three bytes but counts as one.
  const size_t mark = unicode ? 1 : 3;
  // Too narrow for the mark: only what fits.
  const size_t keep = columns >= mark ? columns - mark : columns;
  size_t i = 0;
  for (size_t w = 0; w < keep && i < s.size(); ++w) i += DecodeRune(s, i).size;
  std::string out(s.substr(0, i));
  if (columns >= mark) out += ellipsis;
  return out;
}

}  // namespace text
