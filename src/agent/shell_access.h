// The shell access that the agent policy readers need.
#pragma once

#include <string_view>

#include "ports/shell_result.h"

namespace agent {

class IO {
 public:
  virtual ~IO() = default;
  virtual ports::ShellResult ShellCmd(std::string_view command) = 0;
};

}  // namespace agent
