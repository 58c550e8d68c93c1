#include "validation/validators.h"

#include <fmt/format.h>

#include <algorithm>

#include "logs/log.h"
#include "text/integer.h"

namespace validation {
namespace {

// Kept as written, slips included: operators' scripts and recorded sessions
// match these texts.
constexpr std::string_view kNotAnInt = "Can't Parse {} to an int value\n";
constexpr std::string_view kNotABool = "Can't Parse {} to a bool value\n";

}  // namespace

int64_t Adapter::GetIntValue(std::string_view text) {
  // An optional sign, then decimal digits only: no blanks, no base prefix.
  if (auto value = text::ParseInt(text, text::IntSyntax::decimal)) return *value;
  logs::LogFatal(fmt::format(kNotAnInt, text));
}

bool Adapter::IsExistsInList(std::string_view text, const std::vector<std::string>& list) {
  return std::find(list.begin(), list.end(), text) != list.end();
}

bool Adapter::GetBoolValue(std::string_view text) {
  if (text == "true") return true;
  if (text == "false") return false;
  logs::LogFatal(fmt::format(kNotABool, text));
}

}  // namespace validation
