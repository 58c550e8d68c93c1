/*
 * Both writers hand their key names and member pointers to one template, so the two request bodies
 * share the same escaping, field order and null for an empty list.
 */
#include "model/wire.h"

#include <string_view>

#include "text/json.h"

namespace model {
namespace {

template <typename T>
std::string WritePairs(const std::vector<T>& list, std::string_view key1, std::string_view key2,
                       std::string T::*field1, std::string T::*field2) {
  if (list.empty()) return "null";
  std::string out;
  out += '[';
  for (size_t i = 0; i < list.size(); ++i) {
    if (i > 0) out += ',';
    out += "{\"";
    // Keys go in unescaped, so they must be plain literals; values pass through AppendJsonString,
    // which also writes their quotes.
    out += key1;
    out += "\":";
    text::AppendJsonString(out, list[i].*field1);
    out += ",\"";
    out += key2;
    out += "\":";
    text::AppendJsonString(out, list[i].*field2);
    out += '}';
  }
  out += ']';
  return out;
}

}  // namespace

std::string WriteMgmtBodies(const std::vector<MgmtBody>& bodies) {
  return WritePairs(bodies, "mgmtId", "intelligenceId", &MgmtBody::MgmtId, &MgmtBody::IntelligenceId);
}

std::string WriteDecisions(const std::vector<TuningDecision>& decisions) {
  return WritePairs(decisions, "id", "decision", &TuningDecision::ID, &TuningDecision::Decision);
}

}  // namespace model
