// The shell access that the tuning connections need.
#pragma once

#include <string_view>

#include "model/shell_result.h"

namespace tuning {

class IO {
 public:
  virtual ~IO() = default;
  virtual model::ShellResult ShellCmd(std::string_view command) = 0;
  virtual model::ShellResult ShellCmdBackground(std::string_view command) = 0;
};

}  // namespace tuning
