// What running one command line yields: the error (none on status 0), the
// captured standard output and the captured standard error.
#pragma once

#include <optional>
#include <string>

#include "errors/error.h"

namespace model {

struct ShellResult {
  std::optional<errors::Error> err;
  std::string out;
  std::string errOut;
};

}  // namespace model
