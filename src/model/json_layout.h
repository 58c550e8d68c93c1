// Whether valid JSON, fed piece by piece as it arrives, is laid out so that
// the YAML reader (the measure of what an answer means) reads it as a JSON
// reader does. It is not when a key and its colon are on different lines or
// too far apart, when a carriage return stands alone, when the nesting is
// very deep, or when a string escapes a UTF-16 surrogate (the YAML reader
// refuses those, pairs included). A NUL byte is refused too: the JSON parser
// takes it for the end of the text. The service writes compact JSON, which
// always passes. Invalid JSON may pass: the parser refuses it.
//
// The scan also tells how long the string or bare value is that the text is
// in the middle of: what a JSON parser holds in memory for it so far.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace model::decoding {

class LayoutScan {
 public:
  void Feed(std::string_view piece);
  // The verdict on the whole text, once every piece was fed.
  bool Finish();
  // False as soon as a piece showed the text is not plain.
  bool Plain() const { return plain_; }
  // Bytes of the string (quotes not counted) or the bare value (a number, a
  // literal) that the text ends in the middle of; 0 between values.
  std::uint64_t OpenValue() const { return open_; }
  // The longest value seen during the last Feed, finished or not.
  std::uint64_t PeakValue() const { return peak_; }

 private:
  enum class In : std::uint8_t { kBetween, kString, kEscape, kEscapeU, kEscapeUD };
  void Byte(char c);

  bool plain_ = true;
  In in_ = In::kBetween;
  bool pendingCr_ = false;
  bool breakSinceString_ = false;
  bool seenString_ = false;
  std::uint64_t at_ = 0;          // offset of the byte being looked at
  std::uint64_t lastString_ = 0;  // offset of the opening quote of the last string
  std::size_t depth_ = 0;
  std::uint64_t open_ = 0;
  std::uint64_t peak_ = 0;
};

// The verdict on a whole text.
bool PlainLayout(std::string_view text);

}  // namespace model::decoding
