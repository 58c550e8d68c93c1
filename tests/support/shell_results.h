// What a shell command gives back, as the tests script it.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "errors/error.h"
#include "ports/shell_result.h"

namespace test_support {

// A command that exited 0 with this output.
inline ports::ShellResult Ok(std::string out, std::string errOut = "") {
  return {std::nullopt, std::move(out), std::move(errOut)};
}

// A command that failed with this on its standard error; status is the
// runner's wording of how it ended.
inline ports::ShellResult Failed(std::string errOut, std::string status = "exit status 1") {
  return {errors::Error::Foreign(std::move(status)), "", std::move(errOut)};
}

}  // namespace test_support
