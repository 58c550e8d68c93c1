// What helps only a person at a terminal, beside the output port: a pager
// for long reports, a progress line for fetches that walk the assets, colour
// for severities and decisions, and a few more words on the screens. The
// output port itself stays as narrow as it is; this piece is made over it at
// start-up and decides from it (is the stream a terminal, how wide) whether
// each aid shows. The base class is the run without aids: everything plain,
// as when the output is piped, and as tests get by default.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "errors/error.h"
#include "ports/output.h"

namespace ports {

// Where a long report goes: the output itself, or the input of a pager.
// Once the operator has left the pager the rest is not wanted; writes are
// then dropped, and a writer that can stop early asks Wanted.
class Page : public Output {
 public:
  virtual bool Wanted() const = 0;
};

// A Page that is the output itself.
class PlainPage final : public Page {
 public:
  explicit PlainPage(Output& out) : out_(out) {}
  void Write(Stream stream, std::string_view text) override { out_.Write(stream, text); }
  void Flush(Stream stream) override { out_.Flush(stream); }
  bool IsTerminal(Stream stream) const override { return out_.IsTerminal(stream); }
  std::optional<TerminalSize> Size(Stream stream) const override { return out_.Size(stream); }
  bool Wanted() const override { return true; }

 private:
  Output& out_;
};

// Which kind of value is to be set off: the colour follows from the value.
enum class Mark {
  Severity,  // Critical, High, Medium, Low, ...
  Decision,  // benign, malicious, dismiss, undecided
};

class Aids {
 public:
  virtual ~Aids() = default;

  // Whether the operator reads the screens at a terminal; they then say a
  // little more (what a save will send, what it sent, what is not saved).
  virtual bool Interactive() const { return false; }

  // Whether the terminal shows characters beyond ASCII (its locale is
  // UTF-8), so that block elements may draw a sparkline.
  virtual bool Unicode() const { return false; }

  // Writes a long report for standard output through write: into a pager
  // when one applies, else onto out as it is. Leaving the pager early is no
  // failure: the report simply ends there.
  virtual errors::Status Page(Output& out, const std::function<errors::Status(ports::Page&)>& write) {
    PlainPage page(out);
    return write(page);
  }

  // The progress of a fetch that walks the assets: done of total, under the
  // name what ("Fetching statistics"). EndProgress takes the line away.
  virtual void Progress(std::string_view /*what*/, size_t /*done*/, size_t /*total*/) {}
  virtual void EndProgress() {}

  // value, coloured as its kind and value call for when colour applies.
  virtual std::string Paint(Mark /*mark*/, std::string_view value) const { return std::string(value); }
};

// The aids of a run without any.
inline Aids& NoAids() {
  static Aids none;
  return none;
}

// The progress line of one fetch: shown at 0 when made, moved on by Advance,
// taken away when it goes out of scope, whichever way the fetch ends.
class ProgressLine {
 public:
  ProgressLine(Aids& aids, std::string_view what, size_t total) : aids_(aids), what_(what), total_(total) {
    aids_.Progress(what_, 0, total_);
  }
  ~ProgressLine() { aids_.EndProgress(); }
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  void Advance() { aids_.Progress(what_, ++done_, total_); }

 private:
  Aids& aids_;
  std::string what_;
  size_t total_;
  size_t done_ = 0;
};

}  // namespace ports
