// The output port over this process's standard output and standard error.
#pragma once

#include "ports/output.h"
#include "ports/run_stop.h"

namespace io {

// Writes through the C streams stdout and stderr, so their buffering (full
// when piped, by line at a terminal) and the moments of flushing are exactly
// those of the callers.
//
// A write or flush of standard output that fails (the reader has gone, the
// disk is full, the stream was closed) raises the run's stop; from then on
// standard output takes nothing more, while prompts still go to standard
// error.
class Terminal final : public ports::Output {
 public:
  explicit Terminal(ports::RunStop& stop) : stop_(stop) {}
  // With a stop of its own, for a port nobody else asks about.
  Terminal() : stop_(ownStop_) {}

  void Write(ports::Stream stream, std::string_view text) override;
  void Flush(ports::Stream stream) override;
  bool IsTerminal(ports::Stream stream) const override;
  std::optional<ports::TerminalSize> Size(ports::Stream stream) const override;

 private:
  void failed(int err);

  ports::RunStop ownStop_;
  ports::RunStop& stop_;
};

}  // namespace io
