// The command mode's streams over file descriptors: buffered, resuming after
// short writes, and turning a closed pipe into an error instead of a signal
// that would end the tool before its teardown.
#pragma once

#include <string>

#include "commands/output.h"
#include "ports/run_stop.h"

namespace tool {

// What a stream carries, and so what its failures mean.
enum class Carries {
  // The report: a failed write raises the run's stop.
  Report,
  // Diagnostics: once the report's reader has gone they are dropped, so that
  // a pipeline cut short ("| head") ends without a word.
  Diagnostics,
};

class FdOutput final : public commands::Output {
 public:
  FdOutput(int fd, Carries carries, ports::RunStop& stop, size_t buffer = size_t{64} << 10)
      : fd_(fd), carries_(carries), stop_(stop), limit_(buffer) {}
  ~FdOutput() override { (void)Flush(); }
  errors::Status Write(std::string_view bytes) override;
  errors::Status Flush() override;

 private:
  errors::Status writeAll(std::string_view bytes);
  int fd_;
  Carries carries_;
  ports::RunStop& stop_;
  size_t limit_;
  std::string pending_;
  bool broken_ = false;
};

}  // namespace tool
