#include "model/json_layout.h"

namespace model::decoding {

namespace {

// The YAML reader refuses nesting deeper than about 500 levels.
constexpr std::size_t kMaxDepth = 256;
// The YAML reader takes a text as a key only when the key and its colon fit
// in 1024 characters; it also wants them on one line.
constexpr std::uint64_t kMaxKeySpan = 1000;

bool Structural(char c) {
  switch (c) {
    case '{': case '}': case '[': case ']': case ',': case ':': case '"':
    case ' ': case '\t': case '\n': case '\r':
      return true;
    default:
      return false;
  }
}

bool SurrogateSecond(char c) { return std::string_view("89abcdefABCDEF").find(c) != std::string_view::npos; }

}  // namespace

void LayoutScan::Feed(std::string_view piece) {
  peak_ = open_;
  for (char c : piece) {
    if (!plain_) {
      // Only the length of the open value is still of use.
      open_ = Structural(c) ? 0 : open_ + 1;
    } else {
      Byte(c);
      ++at_;
    }
    if (open_ > peak_) peak_ = open_;
  }
}

void LayoutScan::Byte(char c) {
  switch (in_) {
    case In::kString:
      ++open_;
      if (c == '"') {
        in_ = In::kBetween;
        open_ = 0;
      } else if (c == '\\') {
        in_ = In::kEscape;
      }
      return;
    case In::kEscape:
      ++open_;
      in_ = c == 'u' ? In::kEscapeU : In::kString;
      return;
    case In::kEscapeU:
      // The escaped character was the u; what follows is read as ordinary
      // string text, after a look at whether it starts a high surrogate.
      in_ = In::kString;
      if (c == 'd' || c == 'D') {
        ++open_;
        in_ = In::kEscapeUD;
        return;
      }
      return Byte(c);
    case In::kEscapeUD:
      if (SurrogateSecond(c)) {
        plain_ = false;
        return;
      }
      in_ = In::kString;
      return Byte(c);
    case In::kBetween:
      break;
  }

  if (pendingCr_) {
    pendingCr_ = false;
    if (c != '\n') {
      plain_ = false;
      return;
    }
  }
  open_ = Structural(c) ? 0 : open_ + 1;
  switch (c) {
    case '"':
      in_ = In::kString;
      seenString_ = true;
      lastString_ = at_;
      breakSinceString_ = false;
      break;
    case '\0':
      plain_ = false;
      break;
    case '\r':
      pendingCr_ = true;
      breakSinceString_ = true;
      break;
    case '\n':
      breakSinceString_ = true;
      break;
    case ':':
      if (breakSinceString_ || !seenString_ || at_ - lastString_ > kMaxKeySpan) plain_ = false;
      break;
    case '{':
    case '[':
      if (++depth_ > kMaxDepth) plain_ = false;
      break;
    case '}':
    case ']':
      if (depth_ > 0) --depth_;
      break;
    default:
      break;
  }
}

bool LayoutScan::Finish() {
  if (pendingCr_) plain_ = false;
  return plain_;
}

bool PlainLayout(std::string_view text) {
  LayoutScan scan;
  scan.Feed(text);
  return scan.Finish();
}

}  // namespace model::decoding
