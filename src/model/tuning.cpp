// The report forms are derived from the records' compact JSON form: its keys
// are the labels (padded to a common width), and a fixed chain of rewrites
// turns the JSON text into "label: value" lines. The chain is kept literally,
// quirks included (visible escapes, values cut at commas, blocks picked by
// the words "Metrics" and "Attack Types"), because operators and scripts
// read these reports as they have always looked.
#include "model/tuning.h"

#include <charconv>
#include <ctime>
#include <string_view>
#include <vector>

#include "model/yaml_list.h"
#include "text/ascii.h"
#include "text/json.h"
#include "text/time_text.h"
#include "text/title.h"
#include "text/visible.h"

namespace model {
namespace {

constexpr bool Has(std::string_view s, std::string_view what) { return s.find(what) != std::string_view::npos; }

void AppendInt(std::string& out, int64_t v) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

void ReplaceAll(std::string& s, std::string_view from, std::string_view to) {
  size_t pos = s.find(from);
  if (pos == std::string::npos) return;
  std::string out;
  out.reserve(s.size() + s.size() / 4);
  size_t done = 0;
  for (; pos != std::string::npos; pos = s.find(from, done)) {
    out.append(s, done, pos - done);
    out.append(to);
    done = pos + from.size();
  }
  out.append(s, done);
  s = std::move(out);
}

// The common first rewrites: braces at either end go, every double quote
// goes, every colon gets a blank after it.
std::string Flatten(std::string_view json) {
  const size_t b = json.find_first_not_of("{}");
  if (b == std::string_view::npos) return {};
  json = json.substr(b, json.find_last_not_of("{}") + 1 - b);
  std::string s;
  s.reserve(json.size() + 32);
  for (char c : json) {
    if (c == '"') continue;
    s += c;
    if (c == ':') s += ' ';
  }
  return s;
}

// The piece up to and including its first colon; a piece without one (only
// possible when a value holds a comma) is taken whole and given the colon.
void AppendLabel(std::string& out, std::string_view piece) {
  const size_t colon = piece.find(':');
  if (colon == std::string_view::npos) {
    out.append(piece);
    out += ':';
  } else {
    out.append(piece.substr(0, colon + 1));
  }
}

template <typename F>
void ForEachPiece(std::string_view s, F&& f) {
  for (;;) {
    const size_t comma = s.find(',');
    if (!f(s.substr(0, comma))) return;
    if (comma == std::string_view::npos) return;
    s.remove_prefix(comma + 1);
  }
}

std::string formatTuning(std::string_view eventType, std::string_view value) {
  static const std::string kUrl = text::Title("url           ");
  static const std::string kSource = text::Title("source        ");
  const std::string type = text::ToLower(eventType);
  std::string_view label;
  if (type == "url") {
    label = kUrl;
  } else if (type == "source") {
    label = kSource;
  } else if (type == "parametername") {
    label = "Parameter name ";
  } else if (type == "parametervalue") {
    label = "Parameter value ";
  } else {
    return {};
  }
  std::string out;
  out.reserve(label.size() + value.size());
  out.append(label);
  out.append(value);
  return out;
}

// A list as the compact form writes it: null when empty, else [a,b,...]
// with each item written by each.
template <typename T, typename Each>
void AppendList(std::string& j, const std::vector<T>& items, Each each) {
  if (items.empty()) {
    j += "null";
    return;
  }
  for (size_t i = 0; i < items.size(); ++i) {
    j += i == 0 ? '[' : ',';
    each(items[i]);
  }
  j += ']';
}

std::string EventJson(const TuneEvent& e) {
  std::string j;
  j.reserve(200 + e.AssetId.size() + e.EventTitle.size() + 32 * (e.Metrics.size() + e.AttackTypes.size()));
  j += "{\"Tuning Id     \":";
  AppendInt(j, e.DisplayID);
  j += ",\"Asset Id      \":";
  text::AppendJsonString(j, e.AssetId);
  j += ",\"eventTitle\":";
  text::AppendJsonString(j, e.EventTitle);
  j += ",\"Decision      \":";
  text::AppendJsonString(j, e.Decision);
  j += ",\"Severity      \":";
  text::AppendJsonString(j, e.Severity);
  j += ",\"Metrics       \":";
  AppendList(j, e.Metrics, [&j](const Metric& m) {
    j += "{\"metric\":";
    text::AppendJsonString(j, m.MetricKey);
    j += ",\"Count \":";
    AppendInt(j, m.Count);
    j += '}';
  });
  j += ",\"Attack Types  \":";
  AppendList(j, e.AttackTypes, [&j](const std::string& type) { text::AppendJsonString(j, type); });
  j += '}';
  return j;
}

// The metric entry lines: the YAML block with its keys rewritten away, one
// "- Unique <Name>: <count>" line per metric ("events" metrics keep their
// own name).
std::string MetricLines(const std::vector<Metric>& metrics) {
  std::string yaml;
  AppendYamlMetrics(yaml, metrics);
  ReplaceAll(yaml, "metric: ", "");
  ReplaceAll(yaml, "  count:", ":");
  std::vector<std::string_view> lines;
  std::string_view rest = yaml;
  for (;;) {
    const size_t nl = rest.find('\n');
    lines.push_back(rest.substr(0, nl));
    if (nl == std::string_view::npos) break;
    rest.remove_prefix(nl + 1);
  }
  std::string out;
  for (size_t i = 0; i + 2 < lines.size(); i += 2) {
    std::string line(lines[i]);
    if (!Has(line, "events")) ReplaceAll(line, "- ", "- Unique ");
    out += text::Title(line);
    out.append(lines[i + 1]);
    out += '\n';
  }
  return out;
}

bool LocalTime(std::chrono::sys_seconds t, text::ZonedTime& zt, std::string& zone) {
  const std::time_t secs = static_cast<std::time_t>(t.time_since_epoch().count());
  std::tm tm{};
  if (localtime_r(&secs, &tm) == nullptr) return false;
  zone = tm.tm_zone != nullptr ? tm.tm_zone : "";
  zt.year = static_cast<int64_t>(tm.tm_year) + 1900;
  zt.month = tm.tm_mon + 1;
  zt.day = tm.tm_mday;
  zt.hour = tm.tm_hour;
  zt.minute = tm.tm_min;
  zt.second = tm.tm_sec;
  zt.offset_seconds = static_cast<int32_t>(tm.tm_gmtoff);
  zt.zone = zone;
  return true;
}

}  // namespace

std::optional<std::string> LocalRfc3339(std::chrono::sys_seconds t) {
  text::ZonedTime zt;
  std::string zone;
  std::string out;
  if (!LocalTime(t, zt, zone) || !text::AppendRfc3339(out, zt)) return std::nullopt;
  return out;
}

std::string TuneEvent::String() const {
  const std::string s = Flatten(EventJson(*this));
  std::string out;
  out.reserve(s.size() + 64);
  std::string metric_lines;
  bool metric_lines_made = false;
  ForEachPiece(s, [&](std::string_view piece) {
    if (Has(piece, "Metrics")) {
      AppendLabel(out, piece);
      out += '\n';
      if (!metric_lines_made) {
        metric_lines = MetricLines(Metrics);
        metric_lines_made = true;
      }
      out += metric_lines;
      return true;
    }
    if (Has(piece, "Attack Types")) {
      AppendLabel(out, piece);
      out += '\n';
      AppendYamlList(out, AttackTypes);  // its last line end stands for the one added here
      return false;
    }
    const size_t colon = piece.find(':');
    if (Has(piece, "eventTitle") && colon != std::string_view::npos) {
      out += formatTuning(EventType, piece.substr(colon));
      out += '\n';
      return true;
    }
    for (std::string_view dropped : {"{", "}", "[{", "}]", "]", "undecided"}) {
      if (Has(piece, dropped)) return true;
    }
    out.append(piece);
    out += '\n';
    return true;
  });
  // JSON has escaped the C0 controls of the values; DEL and the C1 controls
  // it lets through are written visibly too, the layout's line ends kept.
  return text::Visible(out, text::LineEnds::Keep);
}

std::string TuneEvent::Represent() const {
  // The title and the severity reach the terminal and the log as they are
  // here, so their control bytes are written visibly.
  std::string out = formatTuning(EventType, text::Visible(EventTitle));
  out += " - ";
  text::AppendVisible(out, Severity);
  return out;
}

std::string Statistics::String() const {
  text::ZonedTime start;
  std::string zone;
  std::string json;
  json.reserve(400 + AssetId.size() + Status.size() + ReadinessDP.size() + RecommendationDP.size());
  json += "{\"Asset Id           \":";
  text::AppendJsonString(json, AssetId);
  json += ",\"Learning Status    \":";
  text::AppendJsonString(json, Status);
  json += ",\"Total Requests     \":";
  AppendInt(json, TotalRequests);
  json += ",\"Critical Requests  \":";
  AppendInt(json, CriticalRequests);
  json += ",\"High Requests      \":";
  AppendInt(json, HighRequests);
  json += ",\"Unique Urls        \":";
  AppendInt(json, UniqueURLs);
  json += ",\"Unique Sources     \":";
  AppendInt(json, UniqueSources);
  json += ",\"Learning Startup   \":\"";
  // A start time that RFC 3339 cannot carry leaves no JSON form, and the
  // chain below then yields a single line end.
  if (!LocalTime(StartupTime, start, zone) || !text::AppendRfc3339(json, start)) return "\n";
  json += "\",\"Legitimate Requests\":";
  AppendInt(json, LegitRequests);
  json += ",\"Malicious Requests \":";
  AppendInt(json, MalicRequests);
  json += ",\"Learning Level     \":";
  text::AppendJsonString(json, ReadinessDP);
  json += ",\"Recommendation     \":";
  text::AppendJsonString(json, RecommendationDP);
  json += '}';

  std::string s = Flatten(json);
  ReplaceAll(s, ": //", "://");
  std::string out;
  out.reserve(s.size() + 64);
  ForEachPiece(s, [&](std::string_view piece) {
    if (Has(piece, "Startup")) {
      AppendLabel(out, piece);
      out += ' ';
      text::AppendTimeText(out, start);
    } else {
      out.append(piece);
    }
    out += '\n';
    return true;
  });
  return text::Visible(out, text::LineEnds::Keep);
}

}  // namespace model
