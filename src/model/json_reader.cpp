/*
 * Turns the JSON parser's events into writes to the fields of the answer's records. A key event
 * looks up the name and leaves the matching target in the innermost frame; the value event after
 * it fetches that target through Next and then stores the value, opens a nested frame or notes a
 * wrong kind. List frames give out an entry target for each value instead. Values under unknown
 * keys are passed over by counting nesting. Once the budget refuses memory, the handlers return
 * false, which ends the parse.
 */
#include "model/json_reader.h"

#include <fmt/format.h>

#include <charconv>
#include <limits>

namespace model::decoding {
namespace {

// A text or key whose block is at least this large is freed once read: the
// parser would otherwise keep its buffer at that size to the end.
constexpr std::size_t kLargeToken = 64 * 1024;

// The key in the result is a string literal rather than k, because k views the parser's buffer,
// which the next token overwrites, while the target's key may be needed later for an error
// message. A name that matches no row, letter case included, gives the default target, kIgnore, so
// its value is skipped.
Target Field(Statistics& s, std::string_view k) {
  if (k == "assetid") return {Want::kText, &s.AssetId, "assetid"};
  if (k == "status") return {Want::kText, &s.Status, "status"};
  if (k == "elapsedtime") return {Want::kText, &s.ElapsedTime, "elapsedtime"};
  if (k == "totalRequests") return {Want::kInt, &s.TotalRequests, "totalRequests"};
  if (k == "criticalRequests") return {Want::kInt, &s.CriticalRequests, "criticalRequests"};
  if (k == "highRequests") return {Want::kInt, &s.HighRequests, "highRequests"};
  if (k == "uniqueUrls") return {Want::kInt, &s.UniqueURLs, "uniqueUrls"};
  if (k == "uniqueSources") return {Want::kInt, &s.UniqueSources, "uniqueSources"};
  if (k == "startupTime") return {Want::kInt, &s.StartupTimeUnix, "startupTime"};
  if (k == "legitimateRequests") return {Want::kInt, &s.LegitRequests, "legitimateRequests"};
  if (k == "maliciousRequests") return {Want::kInt, &s.MalicRequests, "maliciousRequests"};
  if (k == "readinessDisplayName") return {Want::kText, &s.ReadinessDP, "readinessDisplayName"};
  if (k == "recommendationDisplayName") return {Want::kText, &s.RecommendationDP, "recommendationDisplayName"};
  return {};
}

Target Field(TuneEvent& e, std::string_view k) {
  if (k == "id") return {Want::kText, &e.ID, "id"};
  if (k == "displayid") return {Want::kInt, &e.DisplayID, "displayid"};
  if (k == "assetid") return {Want::kText, &e.AssetId, "assetid"};
  if (k == "eventTitle") return {Want::kText, &e.EventTitle, "eventTitle"};
  if (k == "decision") return {Want::kText, &e.Decision, "decision"};
  if (k == "eventType") return {Want::kText, &e.EventType, "eventType"};
  if (k == "severity") return {Want::kText, &e.Severity, "severity"};
  if (k == "metrics") return {Want::kMetrics, &e.Metrics, "metrics"};
  if (k == "attackTypes") return {Want::kTexts, &e.AttackTypes, "attackTypes"};
  return {};
}

Target Field(Metric& m, std::string_view k) {
  if (k == "metric") return {Want::kText, &m.MetricKey, "metric"};
  if (k == "count") return {Want::kInt, &m.Count, "count"};
  return {};
}

Target Field(TuningEventsResponse& r, std::string_view k) {
  if (k == "tuningEvents") return {Want::kEvents, &r.TuningEvents, "tuningEvents"};
  return {};
}

// Nothing checks this cast: the Want stored beside the pointer is all that tells its type, so each
// row of Field must pair the two correctly.
template <typename T>
T& As(void* p) {
  return *static_cast<T*>(p);
}

std::string IntText(int64_t v) {
  // Only "-0" reaches the parser's signed path as zero: the literal is kept.
  if (v == 0) return "-0";
  // The longest value, "-9223372036854775808", takes 20 characters, so to_chars cannot run out of
  // room.
  char buf[24];
  return std::string(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

std::string UintText(uint64_t v) {
  char buf[24];
  return std::string(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

// How the YAML reader names what it wanted.
const char* WantName(Want w) {
  switch (w) {
    case Want::kText:
    case Want::kTextEntry: return "a text";
    case Want::kInt: return "an integer";
    case Want::kEvents:
    case Want::kMetrics:
    case Want::kTexts: return "a list";
    default: return "a mapping";
  }
}

// Swapping with an empty temporary gives the block back; clear() would keep the capacity.
void ReleaseIfLarge(std::string& token) {
  if (token.capacity() >= kLargeToken) std::string().swap(token);
}

}  // namespace

Reader::Reader(Want root, void* record, RecordBudget& budget)
    : root_{root, record, root == Want::kStatistics ? "statistics" : "answer"}, budget_(budget) {
  // At most five frames are open at once (answer, tuningEvents, event, metrics, metric), so this
  // vector does not regrow.
  frames_.reserve(8);
}

// The refusal is remembered in stopped_, so through Halted each later event fails as well.
bool Reader::Take(std::size_t bytes) {
  if (bytes == 0 || budget_.Take(bytes)) return true;
  stopped_ = true;
  return false;
}

// A full vector of capacity 4 takes the block for 8 entries, moves over, and only then gives back
// the block for 4, since both exist during the move. Callers append one entry right afterwards,
// which then needs no reallocation that the budget has not seen.
template <typename T>
bool Reader::Room(std::vector<T>& v) {
  if (v.size() < v.capacity()) return true;
  const std::size_t grown = v.capacity() == 0 ? 1 : 2 * v.capacity();
  const std::size_t before = BlockBytes(v.capacity() * sizeof(T));
  if (!Take(BlockBytes(grown * sizeof(T)))) return false;
  v.reserve(grown);
  budget_.Give(before);
  return true;
}

// In a list a null still makes an entry: [null, {}] under tuningEvents gives two events, both with
// default values.
bool Reader::null() {
  if (Halted()) return false;
  if (Busy()) return true;
  const Target t = Next();
  switch (t.want) {
    case Want::kEvent: {
      auto& list = As<std::vector<TuneEvent>>(t.field);
      if (!Room(list)) return false;
      list.emplace_back();
      break;
    }
    case Want::kMetric: {
      auto& list = As<std::vector<Metric>>(t.field);
      if (!Room(list)) return false;
      list.emplace_back();
      break;
    }
    case Want::kTextEntry: {
      auto& list = As<std::vector<std::string>>(t.field);
      if (!Room(list)) return false;
      list.emplace_back();
      break;
    }
    default: break;  // a null field or list stays as it was; a null answer is all zero
  }
  return true;
}

bool Reader::boolean(bool v) {
  if (Halted()) return false;
  return Busy() || Literal(Next(), v ? "true" : "false");
}

bool Reader::number_integer(Json::number_integer_t v) {
  if (Halted()) return false;
  if (Busy()) return true;
  const Target t = Next();
  if (t.want == Want::kInt) return Int(t, v);
  return Literal(t, IntText(v), true);
}

bool Reader::number_unsigned(Json::number_unsigned_t v) {
  if (Halted()) return false;
  if (Busy()) return true;
  const Target t = Next();
  if (t.want == Want::kInt) {
    // 9223372036854775807 is the largest number an integer field takes; one more is a wrong kind
    // here, while a text field keeps all its digits.
    if (v > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return Wrong(t, Kind::kScalar, true);
    return Int(t, static_cast<int64_t>(v));
  }
  return Literal(t, UintText(v), true);
}

// The parser's literal is used instead of the double, so 1.50 stays "1.50" in a text field. An
// integer field refuses even 1.0.
bool Reader::number_float(Json::number_float_t, const Json::string_t& literal) {
  if (Halted()) return false;
  return Busy() || Literal(Next(), literal, true);
}

bool Reader::string(Json::string_t& v) {
  if (Halted()) return false;
  if (Busy()) {
    ReleaseIfLarge(v);
    return true;
  }
  const Target t = Next();
  // A quoted number is a text, never an integer.
  if (t.want == Want::kInt) return Wrong(t, Kind::kScalar);
  const bool read = Literal(t, std::move(v));
  ReleaseIfLarge(v);
  return read;
}

bool Reader::start_object(std::size_t) {
  if (Halted()) return false;
  if (Skipping()) return true;
  const Target t = Next();
  switch (t.want) {
    // The count starts at 1 for this container itself. With x unknown in {"x":{"a":[1]}}, skip_
    // goes to 1, to 2 at the bracket, then back to 1 and 0 at the two closings, after which keys
    // of the outer mapping are read again.
    case Want::kIgnore: skip_ = 1; return true;
    case Want::kEvent: {
      auto& list = As<std::vector<TuneEvent>>(t.field);
      if (!Room(list)) return false;
      // The frame keeps a pointer into the vector. It stays valid because the list grows only for
      // the next entry, after this one's frame was popped.
      return Open(Want::kEvent, &list.emplace_back(), "tuningEvents");
    }
    case Want::kMetric: {
      auto& list = As<std::vector<Metric>>(t.field);
      if (!Room(list)) return false;
      return Open(Want::kMetric, &list.emplace_back(), "metrics");
    }
    case Want::kStatistics:
    case Want::kAnswer: return Open(t.want, t.field, t.key);
    default: return Wrong(t, Kind::kMapping);
  }
}

bool Reader::start_array(std::size_t) {
  if (Halted()) return false;
  if (Skipping()) return true;
  const Target t = Next();
  switch (t.want) {
    case Want::kIgnore: skip_ = 1; return true;
    case Want::kEvents: {
      auto& list = As<std::vector<TuneEvent>>(t.field);
      // The list has entries when its key came before in the same mapping. Their own heap blocks
      // go back to the budget, but not the vector's block: clear() keeps the capacity, which Room
      // then reuses without taking it again.
      for (const TuneEvent& e : list) budget_.Give(HeapBytes(e));
      list.clear();
      return Open(t.want, t.field, t.key);
    }
    case Want::kMetrics: {
      auto& list = As<std::vector<Metric>>(t.field);
      for (const Metric& m : list) budget_.Give(HeapBytes(m.MetricKey));
      list.clear();
      return Open(t.want, t.field, t.key);
    }
    case Want::kTexts: {
      auto& list = As<std::vector<std::string>>(t.field);
      for (const std::string& s : list) budget_.Give(HeapBytes(s));
      list.clear();
      return Open(t.want, t.field, t.key);
    }
    default: return Wrong(t, Kind::kList);
  }
}

bool Reader::key(Json::string_t& k) {
  if (Halted()) return false;
  if (Busy()) {
    ReleaseIfLarge(k);
    return true;
  }
  // A key that is not skipped belongs to an open mapping, so a frame exists. The target set here
  // holds until the next key of that mapping.
  Frame& f = frames_.back();
  switch (f.kind) {
    case Want::kStatistics: f.pending = Field(As<Statistics>(f.record), k); break;
    case Want::kAnswer: f.pending = Field(As<TuningEventsResponse>(f.record), k); break;
    case Want::kEvent: f.pending = Field(As<TuneEvent>(f.record), k); break;
    case Want::kMetric: f.pending = Field(As<Metric>(f.record), k); break;
    default: break;
  }
  ReleaseIfLarge(k);
  return true;
}

// Not a plain query: it also counts the container being opened, so call it exactly once for each
// opening event, to match the decrement in Close.
bool Reader::Skipping() {
  if (wrong_) return true;
  if (skip_ == 0) return false;
  ++skip_;
  return true;
}

bool Reader::Close() {
  if (Halted()) return false;
  // This test must come first: containers opened after a wrong kind pushed no frame and were not
  // counted, so their closings must not pop or count either.
  if (wrong_) return true;
  if (skip_ > 0) {
    --skip_;
  } else {
    frames_.pop_back();
  }
  return true;
}

// key is kept as a view, so it must outlive the frame; the callers pass literals or keys that came
// from them.
bool Reader::Open(Want kind, void* record, std::string_view key) {
  frames_.push_back({kind, record, key, {}});
  return true;
}

bool Reader::Wrong(const Target& t, Kind kind, bool number) {
  // The order must match the enumerators of Kind, which index it.
  static constexpr const char* kKindNames[] = {"a mapping", "a list", "a scalar"};
  const std::uint64_t line = line_ ? line_(number) : 1;
  wrong_ = fmt::format("line {}: \"{}\": cannot decode {} into {}", line, t.key,
                       kKindNames[static_cast<int>(kind)], WantName(t.want));
  return true;
}

// For a list, the frame's record is the vector itself, and an entry carries the list's key, so a
// stray 5 inside metrics is reported under "metrics".
Target Reader::Next() const {
  if (frames_.empty()) return root_;
  const Frame& f = frames_.back();
  switch (f.kind) {
    case Want::kEvents: return {Want::kEvent, f.record, f.key};
    case Want::kMetrics: return {Want::kMetric, f.record, f.key};
    case Want::kTexts: return {Want::kTextEntry, f.record, f.key};
    default: return f.pending;
  }
}

bool Reader::Int(Target t, int64_t v) {
  As<int64_t>(t.field) = v;
  return true;
}

bool Reader::Literal(Target t, std::string text, bool number) {
  switch (t.want) {
    case Want::kIgnore: return true;
    case Want::kText: {
      auto& field = As<std::string>(t.field);
      // With a repeated key the field already holds a text. The new one is paid for before the old
      // one's cost is returned, as both are in memory until the assignment.
      const std::size_t before = HeapBytes(field);
      if (!Take(HeapBytes(text))) return false;
      field = std::move(text);
      budget_.Give(before);
      return true;
    }
    case Want::kTextEntry: {
      auto& list = As<std::vector<std::string>>(t.field);
      if (!Room(list) || !Take(HeapBytes(text))) return false;
      list.push_back(std::move(text));
      return true;
    }
    default: return Wrong(t, Kind::kScalar, number);
  }
}

}  // namespace model::decoding
