#include "io/terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace io {

namespace {

std::FILE* fileOf(ports::Stream stream) { return stream == ports::Stream::Err ? stderr : stdout; }

}  // namespace

void Terminal::Write(ports::Stream stream, std::string_view text) {
  if (stream == ports::Stream::Err) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    return;
  }
  if (stop_.Requested()) return;
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) failed(errno);
}

void Terminal::Flush(ports::Stream stream) {
  if (stream == ports::Stream::Err) {
    std::fflush(stderr);
    return;
  }
  // Once stopped, what is still buffered is not tried again: it could not
  // reach the reader either.
  if (stop_.Requested()) return;
  if (std::fflush(stdout) != 0) failed(errno);
}

void Terminal::failed(int err) {
  // A stream set non-blocking by someone else may refuse for a moment; that
  // is no reason to end the run.
  if (err == EAGAIN || err == EWOULDBLOCK || err == EINTR) {
    std::clearerr(stdout);
    return;
  }
  stop_.Request(err);
}

bool Terminal::IsTerminal(ports::Stream stream) const { return ::isatty(::fileno(fileOf(stream))) == 1; }

std::optional<ports::TerminalSize> Terminal::Size(ports::Stream stream) const {
  winsize size{};
  if (::ioctl(::fileno(fileOf(stream)), TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return std::nullopt;
  return ports::TerminalSize{size.ws_col, size.ws_row};
}

}  // namespace io
