// The output port: the one way the tool writes to the terminal. Menus and
// reports go to standard output, prompts (and the command line's complaints)
// to standard error. Start-up makes the port over the process's streams and
// hands it down; tests hand in one that records. What helps only a person at
// a terminal (a pager, colour, a progress line) belongs behind this port and
// shows only when IsTerminal says so, so that piped output stays as it is.
#pragma once

#include <iterator>
#include <optional>
#include <string_view>
#include <utility>

#include <fmt/format.h>

namespace ports {

enum class Stream {
  Out,  // standard output: menus, reports, messages for the operator
  Err,  // standard error: prompts, complaints about the command line
};

struct TerminalSize {
  int columns = 0;
  int rows = 0;
};

class Output {
 public:
  virtual ~Output() = default;
  // Writes text as it stands; it may wait in a buffer until Flush.
  virtual void Write(Stream stream, std::string_view text) = 0;
  virtual void Flush(Stream stream) = 0;
  virtual bool IsTerminal(Stream stream) const = 0;
  // The size of the terminal behind stream; none when it is not a terminal.
  virtual std::optional<TerminalSize> Size(Stream stream) const = 0;

  // Formatted text to standard output; short texts need no heap memory.
  template <typename... Args>
  void Print(fmt::format_string<Args...> format, Args&&... args) {
    fmt::memory_buffer buffer;
    fmt::format_to(std::back_inserter(buffer), format, std::forward<Args>(args)...);
    Write(Stream::Out, std::string_view(buffer.data(), buffer.size()));
  }
};

}  // namespace ports
