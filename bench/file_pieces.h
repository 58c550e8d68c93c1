// What the whole-process benchmarks (prettycsv, logsummary) share: reading a
// file in pieces as the CSV readers ask for them, and saying why they stop.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "text/csv_ahead.h"

namespace bench {

// The pieces of the open file fd, for text::ReadCsvBlocksAhead.
inline text::ReadPiece PiecesOf(int fd) {
  return [fd](char* buf, size_t size, std::string& error) -> ssize_t {
    for (;;) {
      const ssize_t n = ::read(fd, buf, size);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) error = std::strerror(errno);
      return n;
    }
  };
}

// "program: what: detail" on standard error; the exit status of a failure.
inline int Fail(std::string_view program, std::string_view what, std::string_view detail) {
  fmt::print(stderr, "{}: {}: {}\n", program, what, detail);
  return 1;
}

}  // namespace bench
