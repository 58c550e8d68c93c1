#include "model/yaml_list.h"

#include <yaml-cpp/yaml.h>

#include <string>

#include "text/utf8.h"

namespace model {
namespace {

bool Digit(char c) { return c >= '0' && c <= '9'; }

// Texts that a YAML reader (1.1 or 1.2 rules) resolves to something other
// than a string. Errs on the side of quoting: anything that starts like a
// number and is made only of number characters counts.
bool ReadsAsOtherKind(std::string_view s) {
  static constexpr std::string_view kWords[] = {
      "~",    "null", "Null",  "NULL",  "y",     "Y",     "yes", "Yes", "YES", "n",    "N",    "no",   "No", "NO",
      "true", "True", "TRUE",  "false", "False", "FALSE", "on",  "On",  "ON",  "off",  "Off",  "OFF",
      ".nan", ".NaN", ".NAN",  "<<",    "="};
  for (std::string_view w : kWords) {
    if (s == w) return true;
  }
  std::string_view t = s;
  if (!t.empty() && (t[0] == '+' || t[0] == '-')) t.remove_prefix(1);
  if (t == ".inf" || t == ".Inf" || t == ".INF") return true;
  if (t.empty()) return false;
  if (!Digit(t[0]) && !(t[0] == '.' && t.size() > 1 && Digit(t[1]))) return false;
  // Dates and times: 2001-12-14, 2001-12-14t21:59:43.10-05:00, ...
  if (t.size() >= 8 && Digit(t[1]) && Digit(t[2]) && Digit(t[3]) && t[4] == '-') return true;
  if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'o' || t[1] == 'b')) {
    return t.find_first_not_of("0123456789abcdefABCDEF_", 2) == std::string_view::npos;
  }
  return t.find_first_not_of("0123456789_.:+-eE") == std::string_view::npos;
}

bool PlainStartForbidden(char c) {
  return std::string_view("-?:,[]{}#&*!|>'\"%@`").find(c) != std::string_view::npos;
}

bool CanBePlain(std::string_view s) {
  if (s.empty() || ReadsAsOtherKind(s)) return false;
  const char c0 = s[0];
  if (c0 == ' ' || c0 == '\t') return false;
  if (PlainStartForbidden(c0)) {
    // "-x", "?x", ":x" are plain; "- x", "-" and the other indicators are not.
    if (c0 != '-' && c0 != '?' && c0 != ':') return false;
    if (s.size() == 1 || s[1] == ' ' || s[1] == '\t') return false;
  }
  if (s.back() == ' ' || s.back() == '\t' || s.back() == ':') return false;
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      if (c < 0x20 || c == 0x7F) return false;  // tabs, breaks and controls
      if (c == ':' && s[i + 1] == ' ') return false;  // s.back() != ':' keeps i + 1 in range
      if (c == '#' && i > 0 && s[i - 1] == ' ') return false;
      ++i;
      continue;
    }
    const text::Rune r = text::DecodeRune(s, i);
    // Malformed bytes, C1 controls, the byte-order mark and the Unicode
    // line breaks go quoted, where the writer can escape them.
    if (!r.valid || r.value < 0xA0 || r.value == 0xFEFF || r.value == 0x2028 || r.value == 0x2029) return false;
    i += r.size;
  }
  return true;
}

}  // namespace

void AppendYamlScalar(std::string& out, std::string_view s) {
  if (CanBePlain(s)) {
    out.append(s);
    return;
  }
  try {
    YAML::Emitter e;
    e << YAML::DoubleQuoted << std::string(s);
    out.append(e.c_str(), e.size());
  } catch (const std::exception&) {
    // The emitter escapes whatever it is given; should it ever refuse, an
    // empty quoted scalar keeps the block well-formed.
    out += "\"\"";
  }
}

void AppendYamlList(std::string& out, const std::vector<std::string>& items) {
  if (items.empty()) {
    out += "[]\n";
    return;
  }
  for (const std::string& item : items) {
    out += "- ";
    AppendYamlScalar(out, item);
    out += '\n';
  }
}

void AppendYamlMetrics(std::string& out, const std::vector<Metric>& metrics) {
  if (metrics.empty()) {
    out += "[]\n";
    return;
  }
  for (const Metric& m : metrics) {
    out += "- metric: ";
    AppendYamlScalar(out, m.MetricKey);
    out += "\n  count: ";
    out += std::to_string(m.Count);
    out += '\n';
  }
}

}  // namespace model
