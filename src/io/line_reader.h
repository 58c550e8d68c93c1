// One buffered reader over the operator's input for the whole run: whatever
// arrives beyond the current line (answers typed ahead, a piped file) stays in
// the buffer for the next prompt instead of being thrown away.
#pragma once

#include <string>

#include "errors/error.h"

namespace io {

class LineReader {
 public:
  explicit LineReader(int fd) : fd_(fd) {}

  // The next line, up to and including its "\n". End of input before a line
  // end gives the error "EOF" (the partial line is dropped); a failed read
  // gives the system's complaint.
  errors::Result<std::string> ReadLine();

 private:
  int fd_;
  std::string buffered_;
  bool ended_ = false;
};

}  // namespace io
