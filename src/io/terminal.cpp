#include "io/terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>

namespace io {

namespace {

std::FILE* fileOf(ports::Stream stream) { return stream == ports::Stream::Err ? stderr : stdout; }

}  // namespace

void Terminal::Write(ports::Stream stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), fileOf(stream));
}

void Terminal::Flush(ports::Stream stream) { std::fflush(fileOf(stream)); }

bool Terminal::IsTerminal(ports::Stream stream) const { return ::isatty(::fileno(fileOf(stream))) == 1; }

std::optional<ports::TerminalSize> Terminal::Size(ports::Stream stream) const {
  winsize size{};
  if (::ioctl(::fileno(fileOf(stream)), TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return std::nullopt;
  return ports::TerminalSize{size.ws_col, size.ws_row};
}

}  // namespace io
