// The seam to the pager program: start-up hands the real one (a shell
// command with our pipe as its input) to the terminal aids; tests hand in
// one that records.
#pragma once

#include <memory>
#include <string_view>

#include "errors/error.h"

namespace ports {

// A running pager, reading what is written to it.
class PagerInput {
 public:
  virtual ~PagerInput() = default;
  // Hands text to the pager; false once the pager has stopped reading (the
  // operator quit it), after which nothing more is taken.
  virtual bool Write(std::string_view text) = 0;
  // Ends the input and waits for the pager to end. Returns its exit status,
  // or -1 when it ended otherwise.
  virtual int Close() = 0;
};

class PagerLauncher {
 public:
  virtual ~PagerLauncher() = default;
  // Starts "/bin/sh -c command" on the terminal, reading our input.
  virtual errors::Result<std::unique_ptr<PagerInput>> Start(std::string_view command) = 0;
};

}  // namespace ports
