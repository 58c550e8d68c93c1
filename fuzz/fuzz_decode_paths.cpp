// The JSON and the YAML reader of the service's answers side by side, on
// the fuzzer's bytes taken as an answer and on a JSON answer built from the
// same bytes (valid JSON in every layout: blanks, tabs and line breaks
// between all tokens, escapes, surrogates, long keys, deep nesting, numbers
// at the edges of the integers, duplicate keys, values of every kind).
//
// Where the JSON reader decodes an answer, the YAML reader gives the very
// same records; where the JSON reader finds a wrong kind, the YAML reader
// fails too. The decoders as the tool calls them agree with the YAML reader,
// error texts included.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "model/decode.h"
#include "model/decode_paths.h"

namespace {

using model::decoding::JsonOutcome;
using model::decoding::JsonVerdict;

template <typename T>
void Compare(const JsonOutcome<T>& json, const errors::Result<T>& yaml, const errors::Result<T>& used) {
  switch (json.verdict) {
    case JsonVerdict::kDecoded:
      fuzz::Check(yaml.has_value(), "an answer the JSON reader decodes, the YAML reader decodes");
      fuzz::Check(*yaml == json.value, "both readers give the same records");
      break;
    case JsonVerdict::kWrongKind:
      fuzz::Check(!yaml.has_value(), "an answer with a wrong kind fails in both readers");
      break;
    case JsonVerdict::kNotPlain:
      fuzz::Check(json.value == T{}, "a reader that gave up keeps no half-read records");
      break;
  }
  fuzz::Check(used.has_value() == yaml.has_value(), "the decoder fails exactly when the YAML reader fails");
  if (used && yaml) fuzz::Check(*used == *yaml, "the decoder gives the YAML reader's records");
  if (!used && !yaml) fuzz::Check(used.error().Plain() == yaml.error().Plain(), "and its error text");
}

// The decoder as the tool calls it runs the YAML reader itself for every
// answer the JSON reader does not decode; it is called here (a second YAML
// read) only for the answers the JSON reader decodes, where it must not.
template <typename T, typename Json, typename Yaml, typename Used>
void Side(std::string_view answer, Json json_reader, Yaml yaml_reader, Used used_reader) {
  const JsonOutcome<T> json = json_reader(answer);
  const errors::Result<T> yaml = yaml_reader(answer);
  Compare(json, yaml, json.verdict == JsonVerdict::kDecoded ? used_reader(answer) : yaml);
}

void Both(std::string_view answer) {
  Side<model::Statistics>(answer, model::decoding::JsonStatistics, model::decoding::YamlStatistics,
                          model::DecodeStatistics);
  Side<model::TuningEventsResponse>(answer, model::decoding::JsonTuningEvents, model::decoding::YamlTuningEvents,
                                    model::DecodeTuningEvents);
}

// Writes valid JSON chosen by the fuzzer's bytes, shaped like the answers.
class Maker {
 public:
  explicit Maker(fuzz::Bytes& in) : in_(in) {}

  std::string Answer() {
    Space();
    if (Pick(8) == 0) {
      Value(0);
    } else {
      Object(0);
    }
    Space();
    return std::move(out_);
  }

 private:
  template <size_t N>
  std::string_view One(const std::string_view (&list)[N]) {
    return list[in_.Byte() % N];
  }
  unsigned Pick(unsigned n) { return in_.Byte() % n; }

  void Space() {
    static constexpr std::string_view kSpaces[] = {"", "", "", "", " ", "\n", "\t", "\r\n", "\r", " \n ", "\n\t"};
    out_ += One(kSpaces);
  }

  void String() {
    static constexpr std::string_view kPieces[] = {
        "a", "Running", "-", " ", ": ", "#", "&a", "*a", "!x", "%", "'", ",", "[", "{", "null", "~", "12",
        "\\n", "\\\"", "\\\\", "\\/", "\\b", "\\f", "\\r", "\\t", "\\u0000", "\\u001f", "\\u00e9", "\\u2028",
        "\\ud83d\\ude00", "\\uD800\\uDC00", "\\u0041", "\\uFEFF", "\u00e9", "\xc2\x85", "\u2028", "\ufeff",
        "\x7f", "\xc2\x80", "\U0001F600", "\u00a0"};
    out_ += '"';
    for (unsigned n = Pick(6); n > 0; --n) {
      if (Pick(16) == 0) {
        out_.append(size_t{64} * (1 + Pick(20)), 'k');  // past the YAML reader's key length
      } else if (Pick(4) == 0) {
        for (char c : in_.Text()) {
          if (c >= ' ' && c != '"' && c != '\\') out_ += c;
        }
      } else {
        out_ += One(kPieces);
      }
    }
    out_ += '"';
  }

  // The key written, or empty for a made-up one.
  std::string_view Key() {
    static constexpr std::string_view kKeys[] = {
        "tuningEvents", "id", "displayid", "assetid", "eventTitle", "decision", "eventType", "severity",
        "metrics", "attackTypes", "metric", "count", "status", "elapsedtime", "totalRequests", "uniqueUrls",
        "startupTime", "readinessDisplayName", "recommendationDisplayName", "Id", "tuningevents", "statistics"};
    if (Pick(6) == 0) {
      String();
      return {};
    }
    const std::string_view key = One(kKeys);
    out_ += '"';
    out_ += key;
    out_ += '"';
    return key;
  }

  void Number() {
    static constexpr std::string_view kNumbers[] = {
        "0", "-0", "1", "-1", "952", "1731513506", "1.5", "1.0", "-0.0", "1e5", "1E+3", "2e-3",
        "9223372036854775807", "9223372036854775808", "-9223372036854775808", "-9223372036854775809",
        "18446744073709551615", "18446744073709551616", "123456789012345678901234567890", "0.1e400"};
    out_ += One(kNumbers);
  }

  void Value(int depth) {
    switch (Pick(depth > 6 ? 6 : 9)) {
      case 0: out_ += "null"; break;
      case 1: out_ += Pick(2) ? "true" : "false"; break;
      case 2: case 3: Number(); break;
      case 4: case 5: String(); break;
      case 6: case 7: Object(depth + 1); break;
      default: List(depth + 1); break;
    }
  }

  // Mostly what the key holds in a real answer, so that records get filled.
  void Shaped(std::string_view key, int depth) {
    const bool lists = key == "tuningEvents" || key == "metrics";
    if ((lists || key == "attackTypes") && Pick(4) != 0) {
      out_ += '[';
      for (unsigned n = Pick(4), i = 0; i < n; ++i) {
        if (i > 0) out_ += ',';
        Space();
        if (Pick(8) == 0) {
          Value(depth + 1);
        } else if (lists) {
          Object(depth + 1);
        } else {
          String();
        }
        Space();
      }
      out_ += ']';
      return;
    }
    Value(depth);
  }

  void Object(int depth) {
    out_ += '{';
    for (unsigned n = Pick(6), i = 0; i < n; ++i) {
      if (i > 0) out_ += ',';
      Space();
      const std::string_view key = Key();
      Space();
      out_ += ':';
      Space();
      Shaped(key, depth);
      Space();
    }
    out_ += '}';
  }

  void List(int depth) {
    if (Pick(64) == 0) {  // nesting past the YAML reader's limit
      const size_t levels = 200 + size_t{20} * Pick(20);
      out_.append(levels, '[');
      out_.append(levels, ']');
      return;
    }
    out_ += '[';
    for (unsigned n = Pick(5), i = 0; i < n; ++i) {
      if (i > 0) out_ += ',';
      Space();
      Value(depth);
      Space();
    }
    out_ += ']';
  }

  fuzz::Bytes& in_;
  std::string out_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Both(std::string_view(reinterpret_cast<const char*>(data), size));
  fuzz::Bytes in(data, size);
  Both(Maker(in).Answer());
  return 0;
}
