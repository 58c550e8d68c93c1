// An output port that keeps what is written to it, for tests.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "ports/output.h"

class RecordingOutput : public ports::Output {
 public:
  void Write(ports::Stream stream, std::string_view text) override {
    (stream == ports::Stream::Out ? out : err).append(text);
    events.push_back({stream, std::string(text)});
  }
  void Flush(ports::Stream stream) override { events.push_back({stream, std::string(kFlush)}); }
  bool IsTerminal(ports::Stream stream) const override {
    return stream == ports::Stream::Out ? outTerminal : errTerminal;
  }
  std::optional<ports::TerminalSize> Size(ports::Stream stream) const override {
    if (!IsTerminal(stream)) return std::nullopt;
    return size;
  }

  // A port that says "terminal" for both streams, of the given size.
  void SayTerminal(ports::TerminalSize terminalSize = {80, 24}) {
    outTerminal = errTerminal = true;
    size = terminalSize;
  }

  // What standard output received since the last call.
  std::string TakeOut() { return std::exchange(out, {}); }

  // Written for a flush in events.
  static constexpr std::string_view kFlush = "<flush>";

  bool outTerminal = false;
  bool errTerminal = false;
  ports::TerminalSize size{80, 24};

  std::string out;  // everything written to standard output
  std::string err;  // everything written to standard error
  // Every write and flush in order: (stream, text or kFlush).
  std::vector<std::pair<ports::Stream, std::string>> events;
};
