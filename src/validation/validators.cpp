#include "validation/validators.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>

#include "logs/log.h"

namespace validation {

int64_t Adapter::GetIntValue(std::string_view text) {
  // An optional sign, then decimal digits only: no blanks, no base prefix.
  std::string_view digits = text;
  bool negative = false;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  bool allDigits =
      !digits.empty() && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
  int64_t value = 0;
  if (allDigits) {
    // Parsed with its sign so that the most negative number fits.
    std::string signedDigits;
    if (negative) signedDigits += '-';
    signedDigits += digits;
    auto [end, ec] = std::from_chars(signedDigits.data(), signedDigits.data() + signedDigits.size(), value);
    if (ec == std::errc() && end == signedDigits.data() + signedDigits.size()) return value;
  }
  logs::LogFatal(fmt::format("Can't Parse {} to an int value\n", text));
}

bool Adapter::IsExistsInList(std::string_view text, const std::vector<std::string>& list) {
  return std::find(list.begin(), list.end(), text) != list.end();
}

bool Adapter::GetBoolValue(std::string_view text) {
  if (text == "true") return true;
  if (text == "false") return false;
  logs::LogFatal(fmt::format("Can't Parse {} to a bool value\n", text));
}

}  // namespace validation
