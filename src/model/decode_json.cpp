// The JSON reader of the service's answers: one pass of the JSON library's
// event parser straight into the records, without a tree in between.
//
// It must give what the YAML reader gives (decode_yaml.cpp): the same
// fields from the same keys, a later duplicate key overriding an earlier one
// (a null one leaving the field as it was, a list one starting the list
// anew), a number or a boolean in a text field read as its literal text, a
// quoted number in an integer field a wrong kind. Where the YAML reader
// reads valid JSON otherwise, the answer is left to it (see PlainLayout).
#include <nlohmann/json.hpp>

#include <charconv>
#include <cstdint>
#include <exception>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "model/decode_paths.h"

namespace model::decoding {
namespace {

// The YAML reader refuses nesting deeper than about 500 levels.
constexpr size_t kMaxDepth = 256;
// The YAML reader takes a text as a key only when the key and its colon fit
// in 1024 characters; it also wants them on one line.
constexpr size_t kMaxKeySpan = 1000;

bool HighSurrogateStart(char a, char b) {
  return (a == 'd' || a == 'D') && std::string_view("89abcdefABCDEF").find(b) != std::string_view::npos;
}

// Whether valid JSON in this layout means to the YAML reader what it means
// to a JSON reader. It does not when a key and its colon are on different
// lines or too far apart, when a carriage return stands alone, when the
// nesting is very deep, or when a string escapes a UTF-16 surrogate (the
// YAML reader refuses those, pairs included). A NUL byte is refused too: the
// JSON parser takes it for the end of the text. The service writes compact
// JSON, which always passes. Invalid JSON may pass: the parser refuses it.
bool PlainLayout(std::string_view s) {
  constexpr size_t kNone = std::string_view::npos;
  size_t depth = 0;
  size_t last_string = kNone;  // where the last string began
  bool break_since_string = false;
  for (size_t i = 0; i < s.size(); ++i) {
    switch (s[i]) {
      case '"':
        last_string = i;
        for (++i; i < s.size() && s[i] != '"'; ++i) {
          if (s[i] != '\\') continue;
          if (i + 3 < s.size() && s[i + 1] == 'u' && HighSurrogateStart(s[i + 2], s[i + 3])) return false;
          ++i;
        }
        break_since_string = false;
        break;
      case '\0':
        return false;
      case '\r':
        if (i + 1 == s.size() || s[i + 1] != '\n') return false;
        break_since_string = true;
        break;
      case '\n':
        break_since_string = true;
        break;
      case ':':
        if (break_since_string || last_string == kNone || i - last_string > kMaxKeySpan) return false;
        break;
      case '{':
      case '[':
        if (++depth > kMaxDepth) return false;
        break;
      case '}':
      case ']':
        if (depth > 0) --depth;
        break;
      default:
        break;
    }
  }
  return true;
}

// What the next value is read into.
enum class Want : uint8_t {
  kIgnore,      // a key no record names: any value, skipped
  kText,        // std::string
  kInt,         // int64_t
  kEvents,      // std::vector<TuneEvent>
  kMetrics,     // std::vector<Metric>
  kTexts,       // std::vector<std::string>
  kEvent,       // a new entry of std::vector<TuneEvent>
  kMetric,      // a new entry of std::vector<Metric>
  kTextEntry,   // a new entry of std::vector<std::string>
  kStatistics,  // the answer: one statistics mapping
  kAnswer,      // the answer: a mapping with the tuning events
};

struct Target {
  Want want = Want::kIgnore;
  void* field = nullptr;
};

// A mapping or list being read; a mapping keeps the target its last key chose.
struct Frame {
  Want kind;
  void* record;
  Target pending;
};

Target Field(Statistics& s, std::string_view k) {
  if (k == "assetid") return {Want::kText, &s.AssetId};
  if (k == "status") return {Want::kText, &s.Status};
  if (k == "elapsedtime") return {Want::kText, &s.ElapsedTime};
  if (k == "totalRequests") return {Want::kInt, &s.TotalRequests};
  if (k == "criticalRequests") return {Want::kInt, &s.CriticalRequests};
  if (k == "highRequests") return {Want::kInt, &s.HighRequests};
  if (k == "uniqueUrls") return {Want::kInt, &s.UniqueURLs};
  if (k == "uniqueSources") return {Want::kInt, &s.UniqueSources};
  if (k == "startupTime") return {Want::kInt, &s.StartupTimeUnix};
  if (k == "legitimateRequests") return {Want::kInt, &s.LegitRequests};
  if (k == "maliciousRequests") return {Want::kInt, &s.MalicRequests};
  if (k == "readinessDisplayName") return {Want::kText, &s.ReadinessDP};
  if (k == "recommendationDisplayName") return {Want::kText, &s.RecommendationDP};
  return {};
}

Target Field(TuneEvent& e, std::string_view k) {
  if (k == "id") return {Want::kText, &e.ID};
  if (k == "displayid") return {Want::kInt, &e.DisplayID};
  if (k == "assetid") return {Want::kText, &e.AssetId};
  if (k == "eventTitle") return {Want::kText, &e.EventTitle};
  if (k == "decision") return {Want::kText, &e.Decision};
  if (k == "eventType") return {Want::kText, &e.EventType};
  if (k == "severity") return {Want::kText, &e.Severity};
  if (k == "metrics") return {Want::kMetrics, &e.Metrics};
  if (k == "attackTypes") return {Want::kTexts, &e.AttackTypes};
  return {};
}

Target Field(Metric& m, std::string_view k) {
  if (k == "metric") return {Want::kText, &m.MetricKey};
  if (k == "count") return {Want::kInt, &m.Count};
  return {};
}

Target Field(TuningEventsResponse& r, std::string_view k) {
  if (k == "tuningEvents") return {Want::kEvents, &r.TuningEvents};
  return {};
}

template <typename T>
T& As(void* p) {
  return *static_cast<T*>(p);
}

std::string IntText(int64_t v) {
  // Only "-0" reaches the parser's signed path as zero: the literal is kept.
  if (v == 0) return "-0";
  char buf[24];
  return std::string(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

std::string UintText(uint64_t v) {
  char buf[24];
  return std::string(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

// The event handler given to the JSON library's parser. After a wrong kind
// it only lets the parser finish, so that the verdict is given for valid
// JSON alone.
class Reader {
 public:
  using Json = nlohmann::json;

  Reader(Want root, void* record) : root_{root, record} { frames_.reserve(8); }

  bool wrong() const { return wrong_; }

  bool null() {
    if (Busy()) return true;
    const Target t = Next();
    switch (t.want) {
      case Want::kEvent: As<std::vector<TuneEvent>>(t.field).emplace_back(); break;
      case Want::kMetric: As<std::vector<Metric>>(t.field).emplace_back(); break;
      case Want::kTextEntry: As<std::vector<std::string>>(t.field).emplace_back(); break;
      default: break;  // a null field or list stays as it was; a null answer is all zero
    }
    return true;
  }

  bool boolean(bool v) { return Busy() || Literal(Next(), [v] { return std::string(v ? "true" : "false"); }); }

  bool number_integer(Json::number_integer_t v) {
    if (Busy()) return true;
    const Target t = Next();
    if (t.want == Want::kInt) return Int(t, v);
    return Literal(t, [v] { return IntText(v); });
  }

  bool number_unsigned(Json::number_unsigned_t v) {
    if (Busy()) return true;
    const Target t = Next();
    if (t.want == Want::kInt) {
      if (v > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return Wrong();
      return Int(t, static_cast<int64_t>(v));
    }
    return Literal(t, [v] { return UintText(v); });
  }

  bool number_float(Json::number_float_t, const Json::string_t& literal) {
    return Busy() || Literal(Next(), [&literal] { return literal; });
  }

  bool string(Json::string_t& v) {
    if (Busy()) return true;
    const Target t = Next();
    // A quoted number is a text, never an integer.
    if (t.want == Want::kInt) return Wrong();
    return Literal(t, [&v] { return std::move(v); });
  }

  bool binary(Json::binary_t&) { return true; }  // not produced by JSON text

  bool start_object(std::size_t) {
    if (Skipping()) return true;
    const Target t = Next();
    switch (t.want) {
      case Want::kIgnore: skip_ = 1; return true;
      case Want::kEvent: return Open(Want::kEvent, &As<std::vector<TuneEvent>>(t.field).emplace_back());
      case Want::kMetric: return Open(Want::kMetric, &As<std::vector<Metric>>(t.field).emplace_back());
      case Want::kStatistics:
      case Want::kAnswer: return Open(t.want, t.field);
      default: return Wrong();
    }
  }

  bool start_array(std::size_t) {
    if (Skipping()) return true;
    const Target t = Next();
    switch (t.want) {
      case Want::kIgnore: skip_ = 1; return true;
      case Want::kEvents: As<std::vector<TuneEvent>>(t.field).clear(); return Open(t.want, t.field);
      case Want::kMetrics: As<std::vector<Metric>>(t.field).clear(); return Open(t.want, t.field);
      case Want::kTexts: As<std::vector<std::string>>(t.field).clear(); return Open(t.want, t.field);
      default: return Wrong();
    }
  }

  bool end_object() { return Close(); }
  bool end_array() { return Close(); }

  bool key(Json::string_t& k) {
    if (Busy()) return true;
    Frame& f = frames_.back();
    switch (f.kind) {
      case Want::kStatistics: f.pending = Field(As<Statistics>(f.record), k); break;
      case Want::kAnswer: f.pending = Field(As<TuningEventsResponse>(f.record), k); break;
      case Want::kEvent: f.pending = Field(As<TuneEvent>(f.record), k); break;
      case Want::kMetric: f.pending = Field(As<Metric>(f.record), k); break;
      default: break;
    }
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

 private:
  // Inside a skipped value only the nesting is counted.
  bool Skipping() {
    if (wrong_) return true;
    if (skip_ == 0) return false;
    ++skip_;
    return true;
  }
  bool Busy() const { return wrong_ || skip_ > 0; }

  bool Close() {
    if (wrong_) return true;
    if (skip_ > 0) {
      --skip_;
    } else {
      frames_.pop_back();
    }
    return true;
  }

  bool Open(Want kind, void* record) {
    frames_.push_back({kind, record, {}});
    return true;
  }

  bool Wrong() {
    wrong_ = true;
    return true;
  }

  // The target of the value that comes now.
  Target Next() {
    if (frames_.empty()) return root_;
    const Frame& f = frames_.back();
    switch (f.kind) {
      case Want::kEvents: return {Want::kEvent, f.record};
      case Want::kMetrics: return {Want::kMetric, f.record};
      case Want::kTexts: return {Want::kTextEntry, f.record};
      default: return f.pending;
    }
  }

  bool Int(Target t, int64_t v) {
    As<int64_t>(t.field) = v;
    return true;
  }

  // A scalar other than null: its text goes where a text belongs.
  template <typename MakeText>
  bool Literal(Target t, MakeText&& text) {
    switch (t.want) {
      case Want::kIgnore: return true;
      case Want::kText: As<std::string>(t.field) = text(); return true;
      case Want::kTextEntry: As<std::vector<std::string>>(t.field).push_back(text()); return true;
      default: return Wrong();
    }
  }

  Target root_;
  std::vector<Frame> frames_;
  size_t skip_ = 0;
  bool wrong_ = false;
};

template <typename T>
JsonOutcome<T> Read(std::string_view json, Want root) {
  JsonOutcome<T> out;
  if (!PlainLayout(json)) return out;
  try {
    Reader reader(root, &out.value);
    if (!nlohmann::json::sax_parse(json.begin(), json.end(), &reader)) {
      out.value = T{};
      return out;
    }
    out.verdict = reader.wrong() ? JsonVerdict::kWrongKind : JsonVerdict::kDecoded;
    if (reader.wrong()) out.value = T{};
  } catch (const std::exception&) {
    out.value = T{};
  }
  return out;
}

}  // namespace

JsonOutcome<Statistics> JsonStatistics(std::string_view json) { return Read<Statistics>(json, Want::kStatistics); }

JsonOutcome<TuningEventsResponse> JsonTuningEvents(std::string_view json) {
  return Read<TuningEventsResponse>(json, Want::kAnswer);
}

}  // namespace model::decoding
