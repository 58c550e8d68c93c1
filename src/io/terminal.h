// The output port over this process's standard output and standard error.
#pragma once

#include "ports/output.h"

namespace io {

// Writes through the C streams stdout and stderr, so their buffering (full
// when piped, by line at a terminal) and the moments of flushing are exactly
// those of the callers.
class Terminal final : public ports::Output {
 public:
  void Write(ports::Stream stream, std::string_view text) override;
  void Flush(ports::Stream stream) override;
  bool IsTerminal(ports::Stream stream) const override;
  std::optional<ports::TerminalSize> Size(ports::Stream stream) const override;
};

}  // namespace io
