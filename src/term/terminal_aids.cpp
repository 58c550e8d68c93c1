#include "term/terminal_aids.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

#include <fmt/format.h>

#include "logs/log.h"

namespace term {

namespace {

// Select Graphic Rendition: the attributes a value is set off with.
constexpr std::string_view kReset = "\033[0m";
// Back to the start of the line, and the rest of the line cleared.
constexpr std::string_view kLineStart = "\r";
constexpr std::string_view kClearToEnd = "\033[K";

struct Tone {
  ports::Mark mark;
  std::string_view value;  // lower case
  std::string_view sgr;
};

// The usual colours: the graver, the redder.
constexpr Tone kTones[] = {
    {ports::Mark::Severity, "critical", "\033[1;31m"},  // bold red
    {ports::Mark::Severity, "high", "\033[33m"},        // yellow
    {ports::Mark::Severity, "medium", "\033[36m"},      // cyan
    {ports::Mark::Severity, "low", "\033[32m"},         // green
    {ports::Mark::Severity, "info", "\033[2m"},         // faint
    {ports::Mark::Decision, "malicious", "\033[31m"},   // red
    {ports::Mark::Decision, "benign", "\033[32m"},      // green
    {ports::Mark::Decision, "dismiss", "\033[2m"},      // faint
};

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::optional<std::string> env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

bool onPath(std::string_view program) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return false;
  std::string_view rest = path;
  for (;;) {
    const size_t colon = rest.find(':');
    // An empty entry is the working folder. The name is built from views
    // rather than by assigning "." to a string: at -O3 GCC 12 inlines that
    // assignment and warns wrongly that its copy may overlap (-Wrestrict,
    // GCC bug 105329), which stops a build with -Werror.
    std::string_view dir = rest.substr(0, colon);
    if (dir.empty()) dir = ".";
    std::string candidate;
    candidate.reserve(dir.size() + 1 + program.size());
    candidate.append(dir).append(1, '/').append(program);
    if (::access(candidate.c_str(), X_OK) == 0) return true;
    if (colon == std::string_view::npos) return false;
    rest.remove_prefix(colon + 1);
  }
}

// The page of a running pager. Writes to standard error still reach the
// terminal directly.
class PagerPage final : public ports::Page {
 public:
  PagerPage(ports::Output& out, ports::PagerInput& input) : out_(out), input_(input) {}
  void Write(ports::Stream stream, std::string_view text) override {
    if (stream == ports::Stream::Err) {
      out_.Write(stream, text);
    } else if (wanted_ && !text.empty()) {
      wanted_ = input_.Write(text);
    }
  }
  void Flush(ports::Stream stream) override {
    if (stream == ports::Stream::Err) out_.Flush(stream);
  }
  bool IsTerminal(ports::Stream stream) const override { return out_.IsTerminal(stream); }
  std::optional<ports::TerminalSize> Size(ports::Stream stream) const override { return out_.Size(stream); }
  bool Wanted() const override { return wanted_; }

 private:
  ports::Output& out_;
  ports::PagerInput& input_;
  bool wanted_ = true;
};

// The shell's own statuses for a command it could not find or not run.
constexpr int kNotRunnable = 126;
constexpr int kNotFound = 127;

}  // namespace

Settings SettingsFromEnvironment() {
  Settings s;
  s.pager = env("PAGER");
  s.noColor = env("NO_COLOR");
  s.term = env("TERM");
  s.lessFound = onPath("less");
  s.lcAll = env("LC_ALL");
  s.lcCtype = env("LC_CTYPE");
  s.lang = env("LANG");
  return s;
}

std::optional<std::string> PagerCommand(const Settings& settings) {
  if (settings.pager) {
    if (settings.pager->empty() || *settings.pager == "cat") return std::nullopt;
    return settings.pager;
  }
  if (!settings.term || *settings.term == "dumb" || !settings.lessFound) return std::nullopt;
  return std::string("less -FRX");
}

bool ColourAllowed(const Settings& settings) {
  if (settings.noColor && !settings.noColor->empty()) return false;
  return settings.term && !settings.term->empty() && *settings.term != "dumb";
}

bool UnicodeAllowed(const Settings& settings) {
  for (const auto* value : {&settings.lcAll, &settings.lcCtype, &settings.lang}) {
    if (!*value || (*value)->empty()) continue;
    const std::string name = lower(**value);
    return name.find("utf-8") != std::string::npos || name.find("utf8") != std::string::npos;
  }
  return false;
}

TerminalAids::TerminalAids(ports::Output& out, const Settings& settings, ports::PagerLauncher& launcher)
    : out_(out), launcher_(launcher) {
  interactive_ = out.IsTerminal(ports::Stream::Out);
  progress_ = out.IsTerminal(ports::Stream::Err);
  colour_ = interactive_ && ColourAllowed(settings);
  unicode_ = interactive_ && UnicodeAllowed(settings);
  if (interactive_) pager_ = PagerCommand(settings);
}

errors::Status TerminalAids::Page(ports::Output& out, const std::function<errors::Status(ports::Page&)>& write) {
  if (!pager_) return Aids::Page(out, write);
  // What the screen shows so far comes before the pager's first page.
  out.Flush(ports::Stream::Out);
  out.Flush(ports::Stream::Err);
  auto input = launcher_.Start(*pager_);
  if (!input) {
    logs::WarnLog.Print(fmt::format("Cannot start the pager {}: {}", *pager_, input.error().Detailed()));
    return Aids::Page(out, write);
  }
  PagerPage page(out, **input);
  auto written = write(page);
  const int status = (*input)->Close();
  if (status == kNotRunnable || status == kNotFound) {
    // The shell has said why on the terminal; the report still reaches the operator.
    logs::WarnLog.Print(fmt::format("The pager {} could not run (exit status {}), writing plainly", *pager_, status));
    return Aids::Page(out, write);
  }
  return written;
}

void TerminalAids::Progress(std::string_view what, size_t done, size_t total) {
  if (!progress_ || total == 0) return;
  if (!progressShown_) out_.Flush(ports::Stream::Out);
  std::string line = fmt::format("{}: {}/{} assets", what, done, total);
  // A line longer than the terminal would wrap, and the carriage return
  // would then no longer reach its start.
  if (auto size = out_.Size(ports::Stream::Err); size && size->columns > 1) {
    const size_t room = static_cast<size_t>(size->columns - 1);
    if (line.size() > room) line.resize(room);
  }
  std::string text;
  text.reserve(line.size() + 8);
  text.append(kLineStart).append(line).append(kClearToEnd);
  out_.Write(ports::Stream::Err, text);
  out_.Flush(ports::Stream::Err);
  progressShown_ = true;
}

void TerminalAids::EndProgress() {
  if (!progressShown_) return;
  std::string text;
  text.append(kLineStart).append(kClearToEnd);
  out_.Write(ports::Stream::Err, text);
  out_.Flush(ports::Stream::Err);
  progressShown_ = false;
}

std::string TerminalAids::Paint(ports::Mark mark, std::string_view value) const {
  if (!colour_ || value.empty()) return std::string(value);
  const std::string key = lower(value);
  for (const Tone& tone : kTones) {
    if (tone.mark == mark && tone.value == key) {
      std::string out;
      out.reserve(tone.sgr.size() + value.size() + kReset.size());
      out.append(tone.sgr).append(value).append(kReset);
      return out;
    }
  }
  return std::string(value);
}

}  // namespace term
