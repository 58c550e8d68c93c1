// The small pieces that the text forms of a logs summary are written with:
// numbers for people, shares, a sparkline of requests over time, values cut
// to a width. The forms themselves (the terminal block of the suggestion
// screen, the summary command's report) put them together.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace text {

// "383,757".
std::string CountText(uint64_t n);
// An estimate, said to be one: "about 980", "about 12 K", "about 1.2 M",
// "about 3.4 G" (two significant digits).
std::string AboutText(uint64_t n);
// part of whole in percent with one decimal: "42.9%"; "<0.1%" for a part
// too small to show, "0%" for none.
std::string PercentText(uint64_t part, uint64_t whole);

// One character per count, higher for more: the Unicode blocks U+2581 to
// U+2588, or "#" where unicode is false; a blank for an empty count.
std::string Sparkline(const std::vector<uint64_t>& counts, bool unicode);

// The first columns characters of s (counted as UTF-8 characters), its end
// replaced by "…" (or "..." where unicode is false) when it is cut.
std::string CutToWidth(std::string_view s, size_t columns, bool unicode);
// How many characters s shows, counted as CutToWidth counts them.
size_t TextWidth(std::string_view s);

}  // namespace text
