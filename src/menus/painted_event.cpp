#include "menus/painted_event.h"

#include <string_view>

namespace menus {

namespace {

// The labels as the text form pads them.
constexpr std::string_view kSeverityLabel = "Severity      : ";
constexpr std::string_view kDecisionLabel = "Decision      : ";

}  // namespace

std::string PaintedEvent(const ports::Aids& aids, const model::TuneEvent& event) {
  std::string text = event.String();
  const std::string severity = aids.Paint(ports::Mark::Severity, event.Severity);
  const std::string decision = aids.Paint(ports::Mark::Decision, event.Decision);
  if (severity == event.Severity && decision == event.Decision) return text;

  // Only a line that holds exactly the record's own value is painted: a
  // title cut at a comma can make a line that merely looks like a label.
  std::string out;
  out.reserve(text.size() + severity.size() + decision.size());
  std::string_view rest = text;
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    if (line.starts_with(kSeverityLabel) && line.substr(kSeverityLabel.size()) == event.Severity) {
      out.append(kSeverityLabel).append(severity);
    } else if (line.starts_with(kDecisionLabel) && line.substr(kDecisionLabel.size()) == event.Decision) {
      out.append(kDecisionLabel).append(decision);
    } else {
      out.append(line);
    }
    if (end != std::string_view::npos) out += '\n';
  }
  return out;
}

}  // namespace menus
