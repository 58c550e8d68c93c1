// Where a command writes: its report (standard output, or the file of -out)
// and its diagnostics (standard error). The owner of the streams hands them
// in, so the commands never write to a stream of the process themselves.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "errors/error.h"

namespace commands {

class Output {
 public:
  virtual ~Output() = default;
  // Hands the bytes on; a failure (a closed pipe, a full disk) comes back as
  // an error, and the command stops writing.
  virtual errors::Status Write(std::string_view bytes) = 0;
  // Everything written so far has left.
  virtual errors::Status Flush() = 0;
};

// What a command may use besides the tuning service.
struct Streams {
  Output& out;  // the report
  Output& err;  // diagnostics, one line each
  // All of standard input, for "decide -f -" only; fails past limit bytes.
  std::function<errors::Result<std::string>(size_t limit)> readInput;
  // All of the file at path, for "decide -f PATH"; fails past limit bytes.
  std::function<errors::Result<std::string>(const std::string& path, size_t limit)> readFile;
};

// The exit statuses a script can trust.
inline constexpr int kSucceeded = 0;
inline constexpr int kFailed = 1;   // a request failed; each failure named on standard error
inline constexpr int kUsage = 2;    // the command line was wrong

}  // namespace commands
