// The JSON reader of a whole answer: one pass of the JSON library's event
// parser straight into the records (json_reader.h), for answers laid out so
// that the YAML reader would read them the same (json_layout.h).
#include <exception>
#include <string_view>

#include "model/decode_paths.h"
#include "model/json_layout.h"
#include "model/json_reader.h"

namespace model::decoding {
namespace {

template <typename T>
JsonOutcome<T> Read(std::string_view json, Want root) {
  JsonOutcome<T> out;
  if (!PlainLayout(json)) return out;
  try {
    NoBudget unlimited;
    Reader reader(root, &out.value, unlimited);
    if (!nlohmann::json::sax_parse(json.begin(), json.end(), &reader)) {
      out.value = T{};
      return out;
    }
    out.verdict = reader.Wrong() ? JsonVerdict::kWrongKind : JsonVerdict::kDecoded;
    if (reader.Wrong()) out.value = T{};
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
