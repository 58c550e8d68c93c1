// The aids for a person at a terminal, made at start-up over the output port
// and the pager seam: each shows only when its stream is a terminal, so that
// piped output stays exactly as it is.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "ports/aids.h"
#include "ports/output.h"
#include "ports/pager.h"

namespace term {

// What the environment says about the aids.
struct Settings {
  std::optional<std::string> pager;    // PAGER
  std::optional<std::string> noColor;  // NO_COLOR
  std::optional<std::string> term;     // TERM
  bool lessFound = false;              // an executable less on PATH
  // LC_ALL, LC_CTYPE and LANG: the first one set and not empty names the
  // character set.
  std::optional<std::string> lcAll, lcCtype, lang;
};

// PAGER, NO_COLOR and TERM of this process, and whether PATH has less.
Settings SettingsFromEnvironment();

// The pager for these settings, or none to write plainly. PAGER is taken as
// it stands, except that an empty one or "cat" turns paging off. Without
// PAGER: less, told to quit at once when the text fits one screen (-F), to
// pass colours through (-R) and to leave the text on the screen (-X); not on
// a dumb terminal, and not when there is no less.
std::optional<std::string> PagerCommand(const Settings& settings);

// Whether colour may be used on a terminal: NO_COLOR absent or empty (any
// other value turns it off), and TERM set and not "dumb".
bool ColourAllowed(const Settings& settings);

// Whether the locale's character set is UTF-8 ("en_US.UTF-8", "C.utf8"):
// the first of LC_ALL, LC_CTYPE and LANG that is set and not empty says.
bool UnicodeAllowed(const Settings& settings);

class TerminalAids final : public ports::Aids {
 public:
  // What applies is settled here, from out and settings; out and launcher
  // must outlive the aids.
  TerminalAids(ports::Output& out, const Settings& settings, ports::PagerLauncher& launcher);

  bool Interactive() const override { return interactive_; }
  bool Unicode() const override { return unicode_; }
  errors::Status Page(ports::Output& out, const std::function<errors::Status(ports::Page&)>& write) override;
  void Progress(std::string_view what, size_t done, size_t total) override;
  void EndProgress() override;
  std::string Paint(ports::Mark mark, std::string_view value) const override;

 private:
  ports::Output& out_;
  ports::PagerLauncher& launcher_;
  bool interactive_ = false;  // standard output is a terminal
  bool progress_ = false;     // standard error is a terminal
  bool colour_ = false;
  bool unicode_ = false;
  std::optional<std::string> pager_;
  bool progressShown_ = false;
};

}  // namespace term
