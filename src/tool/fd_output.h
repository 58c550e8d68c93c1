// The command mode's streams over file descriptors: buffered, resuming after
// short writes, and turning a closed pipe into an error instead of a signal
// that would end the tool before its teardown.
#pragma once

#include <string>

#include "commands/output.h"

namespace tool {

class FdOutput final : public commands::Output {
 public:
  explicit FdOutput(int fd, size_t buffer = size_t{64} << 10) : fd_(fd), limit_(buffer) {}
  ~FdOutput() override { (void)Flush(); }
  errors::Status Write(std::string_view bytes) override;
  errors::Status Flush() override;

 private:
  errors::Status writeAll(std::string_view bytes);
  int fd_;
  size_t limit_;
  std::string pending_;
  bool broken_ = false;
};

// All of standard input, up to limit bytes.
errors::Result<std::string> ReadStandardInput(size_t limit);

}  // namespace tool
