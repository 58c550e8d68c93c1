/*
 * Cuts the byte stream of one descriptor into lines, carrying bytes not yet handed out over
 * between calls.
 */
#include "io/line_reader.h"

#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>

namespace io {

namespace {

constexpr size_t kChunk = 4096;

std::string inputName(int fd) { return fd == 0 ? std::string("/dev/stdin") : fmt::format("/dev/fd/{}", fd); }

}  // namespace

errors::Result<std::string> LineReader::ReadLine() {
  size_t searched = 0;
  for (;;) {
    if (auto nl = buffered_.find('\n', searched); nl != std::string::npos) {
      std::string line = buffered_.substr(0, nl + 1);
      buffered_.erase(0, nl + 1);
      return line;
    }
    // None of these bytes is a newline, so the next search starts at what the next read appends.
    searched = buffered_.size();
    if (ended_) {
      buffered_.clear();
      return errors::Fail(errors::Error::Foreign("EOF"));
    }
    char chunk[kChunk];
    ssize_t n = ::read(fd_, chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errors::Fail(errors::OsError("read", inputName(fd_), errno));
    }
    if (n == 0) {
      // Kept across calls: once the end is seen, later calls give EOF without reading again.
      ended_ = true;
      continue;
    }
    buffered_.append(chunk, static_cast<size_t>(n));
  }
}

}  // namespace io
