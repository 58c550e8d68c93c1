// The JSON reader of the service's answers: an event handler for the JSON
// library's parser that reads straight into the records, without a tree in
// between. Shared by the reader of a whole answer (decode_json.cpp) and the
// one that reads an answer as it arrives (decode_stream.cpp).
//
// It must give what the YAML reader gives (decode_yaml.cpp): the same
// fields from the same keys, a later duplicate key overriding an earlier one
// (a null one leaving the field as it was, a list one starting the list
// anew), a number or a boolean in a text field read as its literal text, a
// quoted number in an integer field a wrong kind.
//
// Every block it allocates for the records is taken from a budget first; a
// budget that says no stops the parse.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/record_cost.h"
#include "model/tuning.h"

namespace model::decoding {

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
  // The key the YAML reader names when the value is of the wrong kind.
  std::string_view key;
};

class Reader {
 public:
  using Json = nlohmann::json;

  // root is kStatistics or kAnswer; record the Statistics or the
  // TuningEventsResponse to fill.
  Reader(Want root, void* record, RecordBudget& budget);

  // Checked at every event: once it holds, the parse stops.
  void HaltWhen(const bool* halt) { halt_ = halt; }
  // The line (from 1) where the value just read starts; number tells that
  // the parser has read one byte past it. For the wording of a wrong kind.
  void LinesFrom(std::function<std::uint64_t(bool number)> line) { line_ = std::move(line); }

  bool Wrong() const { return wrong_.has_value(); }
  // The budget said no.
  bool Stopped() const { return stopped_; }
  // The first value of the wrong kind, worded as the YAML reader words it.
  const std::optional<std::string>& WrongKind() const { return wrong_; }

  bool null();
  bool boolean(bool v);
  bool number_integer(Json::number_integer_t v);
  bool number_unsigned(Json::number_unsigned_t v);
  bool number_float(Json::number_float_t, const Json::string_t& literal);
  bool string(Json::string_t& v);
  bool binary(Json::binary_t&) { return true; }  // not produced by JSON text
  bool start_object(std::size_t);
  bool start_array(std::size_t);
  bool end_object() { return Close(); }
  bool end_array() { return Close(); }
  bool key(Json::string_t& k);
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

 private:
  // A mapping or list being read; a mapping keeps the target its last key chose.
  struct Frame {
    Want kind;
    void* record;
    std::string_view key;
    Target pending;
  };
  enum class Kind : uint8_t { kMapping, kList, kScalar };

  bool Halted() const { return stopped_ || (halt_ != nullptr && *halt_); }
  // Inside a skipped value only the nesting is counted.
  bool Skipping();
  bool Busy() const { return wrong_.has_value() || skip_ > 0; }
  bool Close();
  bool Open(Want kind, void* record, std::string_view key);
  // After a wrong kind the parser only runs on, so that the verdict is given
  // for valid JSON alone.
  bool Wrong(const Target& t, Kind kind, bool number = false);
  // The target of the value that comes now.
  Target Next() const;
  bool Int(Target t, int64_t v);
  // A scalar other than null: its text goes where a text belongs.
  bool Literal(Target t, std::string text, bool number = false);
  // Room for one more entry of v, taken from the budget as libstdc++ would
  // grow it: the old block stays until the entries have moved.
  template <typename T>
  bool Room(std::vector<T>& v);
  bool Take(std::size_t bytes);

  Target root_;
  RecordBudget& budget_;
  std::vector<Frame> frames_;
  size_t skip_ = 0;
  std::optional<std::string> wrong_;
  bool stopped_ = false;
  const bool* halt_ = nullptr;
  std::function<std::uint64_t(bool)> line_;
};

}  // namespace model::decoding
