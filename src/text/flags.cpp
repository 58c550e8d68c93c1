/*
 * Reads command-line options from the front of an argument list against a table of known ones.
 * Each option found becomes a setting that refers to its table entry by index, in the order given,
 * so a repeated option yields several settings. Reading ends at the first argument that is not an
 * option, after "--", at a request for help, or at the first error. Values quoted in messages have
 * their unprintable characters escaped, so that they cannot disturb the output.
 */
#include "text/flags.h"

#include <fmt/format.h>

#include <optional>

#include "text/integer.h"
#include "text/utf8.h"

namespace text::flags {
namespace {

// ---- quoting of values in messages ----

constexpr char kHex[] = "0123456789abcdef";

// Characters beyond ASCII that are shown escaped: controls, spaces other than
// the blank, line and paragraph separators, invisible format characters and
// private-use characters.
bool unprintable(char32_t r) {
  static constexpr char32_t kRanges[][2] = {
      {0x80, 0xA0},       {0xAD, 0xAD},        {0x600, 0x605},     {0x61C, 0x61C},     {0x6DD, 0x6DD},
      {0x70F, 0x70F},     {0x1680, 0x1680},    {0x180E, 0x180E},   {0x2000, 0x200F},   {0x2028, 0x202F},
      {0x205F, 0x206F},   {0x3000, 0x3000},    {0xE000, 0xF8FF},   {0xFDD0, 0xFDEF},   {0xFEFF, 0xFEFF},
      {0xFFF9, 0xFFFB},   {0xFFFE, 0xFFFF},    {0x110BD, 0x110BD}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
      {0xE0020, 0xE007F}, {0xF0000, 0x10FFFF},
  };
  for (const auto& [lo, hi] : kRanges) {
    if (r >= lo && r <= hi) return true;
  }
  // The mask drops the plane and the lowest bit, so 0x1FFFE and 0x1FFFF both match.
  return (r & 0xFFFE) == 0xFFFE;  // the two non-characters at the end of every plane
}

std::string quoteText(std::string_view s) {
  std::string out = "\"";
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      switch (c) {
        case '"': out += "\\\""; continue;
        case '\\': out += "\\\\"; continue;
        case '\a': out += "\\a"; continue;
        case '\b': out += "\\b"; continue;
        case '\f': out += "\\f"; continue;
        case '\n': out += "\\n"; continue;
        case '\r': out += "\\r"; continue;
        case '\t': out += "\\t"; continue;
        case '\v': out += "\\v"; continue;
        default: break;
      }
      if (c >= 0x20 && c < 0x7F) {
        out += static_cast<char>(c);
      } else {
        // Control characters without a short form, and DEL, come here: 0x7F is written as \x7f.
        out += {'\\', 'x', kHex[c >> 4], kHex[c & 0xF]};
      }
      continue;
    }
    const text::Rune rune = text::DecodeRune(s, i);
    if (!rune.valid) {
      // Only one byte is escaped and skipped, so decoding starts afresh at the next byte and valid
      // text after a broken sequence is still shown.
      out += {'\\', 'x', kHex[c >> 4], kHex[c & 0xF]};
      ++i;
      continue;
    }
    const char32_t r = rune.value;
    const size_t n = rune.size;
    if (!unprintable(r)) {
      out += s.substr(i, n);
    } else {
      int digits = r < 0x10000 ? 4 : 8;
      out += r < 0x10000 ? "\\u" : "\\U";
      for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kHex[(r >> shift) & 0xF];
    }
    i += n;
  }
  out += '"';
  return out;
}

// The truth values a switch accepts after "=".
std::optional<bool> readBool(std::string_view s) {
  for (std::string_view t : {"1", "t", "T", "TRUE", "true", "True"}) {
    if (s == t) return true;
  }
  for (std::string_view f : {"0", "f", "F", "FALSE", "false", "False"}) {
    if (s == f) return false;
  }
  return std::nullopt;
}

const Option* findOption(std::span<const Option> options, std::string_view name, size_t& index) {
  for (size_t i = 0; i < options.size(); ++i) {
    if (options[i].name == name) {
      index = i;
      return &options[i];
    }
  }
  return nullptr;
}

// Starts from a fresh Reading, so settings read before the error are not returned with it.
Reading malformed(std::string message) {
  Reading r;
  r.ending = Ending::malformed;
  r.message = std::move(message);
  return r;
}

}  // namespace

std::string Quote(std::string_view s) { return quoteText(s); }

Reading Read(std::span<const std::string> args, std::span<const Option> options) {
  Reading r;
  size_t i = 0;
  while (i < args.size()) {
    const std::string& arg = args[i];
    // A lone "-", an empty argument or a plain word ends the options and is not used up: r.next
    // will point at it.
    if (arg.size() < 2 || arg[0] != '-') break;
    size_t dashes = 1;
    if (arg[1] == '-') {
      dashes = 2;
      if (arg.size() == 2) {  // "--" ends the options and is used up
        ++i;
        r.doubleDash = true;
        break;
      }
    }
    std::string_view name = std::string_view(arg).substr(dashes);
    if (name.empty() || name[0] == '-' || name[0] == '=') return malformed(fmt::format("bad flag syntax: {}", arg));
    ++i;

    std::optional<std::string_view> value;
    // The first "=" splits, so "-a=b=c" has the value "b=c". With "-a=" the value is empty but
    // present, so the next argument is not taken for it.
    if (size_t eq = name.find('=', 1); eq != std::string_view::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
    }

    size_t index = 0;
    const Option* option = findOption(options, name, index);
    if (option == nullptr) {
      // Reached only when the table has no "h" of its own, since the lookup comes first. Settings
      // read so far are kept, and next points past the request.
      if (name == "h") {  // not an option, but clearly a request for help
        r.ending = Ending::help;
        r.next = i;
        return r;
      }
      return malformed(fmt::format("flag provided but not defined: -{}", name));
    }

    Setting setting;
    setting.option = index;
    // A switch takes a value only after "=". In "-v false" the switch is set to true, and "false"
    // is left over as the argument that ends the options.
    if (option->kind == Kind::boolean) {
      setting.truth = true;
      if (value) {
        std::optional<bool> truth = readBool(*value);
        if (!truth) {
          return malformed(fmt::format("invalid boolean value {} for -{}: parse error", quoteText(*value), name));
        }
        setting.truth = *truth;
      }
      r.settings.push_back(std::move(setting));
      continue;
    }

    // The next argument is taken whatever it looks like, so "-n -5" passes "-5" as the value, and
    // even "--" would be used up here.
    if (!value && i < args.size()) value = args[i++];
    if (!value) return malformed(fmt::format("flag needs an argument: -{}", name));

    if (option->kind == Kind::text) {
      // Copied into the setting, as value is only a view into args.
      setting.text = std::string(*value);
    } else if (auto number = text::ParseInt(*value, text::IntSyntax::option); number) {
      setting.number = *number;
    } else {
      return malformed(fmt::format("invalid value {} for flag -{}: {}", quoteText(*value), name,
                                   number.error() == text::IntFault::range ? "value out of range" : "parse error"));
    }
    r.settings.push_back(std::move(setting));
  }
  // Index of the first argument not used up; equal to args.size() when none is left.
  r.next = i;
  return r;
}

}  // namespace text::flags
