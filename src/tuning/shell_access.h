// The shell access that the tuning connections need.
#pragma once

#include <string_view>

#include "ports/shell_result.h"

namespace tuning {

class IO {
 public:
  virtual ~IO() = default;
  virtual ports::ShellResult ShellCmd(std::string_view command) = 0;
  virtual ports::ShellResult ShellCmdBackground(std::string_view command) = 0;
};

}  // namespace tuning
