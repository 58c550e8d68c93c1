// Parsing of the numbers that the operator types for numbered entries.
#pragma once

#include <string_view>

#include "model/interfaces.h"
#include "ports/shell_result.h"

namespace validation {

// The validation module's own view of the shell; nothing here uses it.
class UserIO {
 public:
  virtual ~UserIO() = default;
  virtual ports::ShellResult ShellCmd(std::string_view command) = 0;
};

class Adapter : public model::Validator {
 public:
  explicit Adapter(UserIO* io) : IO(io) {}
  // A signed decimal integer (optional + or -, digits only, 64 bits);
  // anything else is a fatal stop "Can't Parse %s to an int value".
  int64_t GetIntValue(std::string_view text) override;
  bool IsExistsInList(std::string_view text, const std::vector<std::string>& list) override;
  bool GetBoolValue(std::string_view text);

  UserIO* IO;
};

}  // namespace validation
