// The shell access that the tuning connections need.
#pragma once

#include <string_view>

#include "ports/background.h"
#include "ports/shell_result.h"

namespace tuning {

class IO {
 public:
  virtual ~IO() = default;
  virtual ports::ShellResult ShellCmd(std::string_view command) = 0;
  // Starts the command in the background and returns at once, with the
  // command itself to look after once it has started.
  virtual ports::BackgroundStart ShellCmdBackground(std::string_view command) = 0;
};

}  // namespace tuning
