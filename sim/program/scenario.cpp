/*
 * Parses the scenario text and returns the first rule of the called program that fits the
 * arguments. Fits compares a pattern, and ToRule turns the chosen JSON object into a Rule. An
 * unknown program or a call without a fitting rule is an ordinary result, while malformed input
 * becomes an error text.
 */
#include "program/scenario.h"

#include <nlohmann/json.hpp>

namespace sim {
namespace {

using Json = nlohmann::json;

// With whole set the lengths must be equal; otherwise args may be longer, so {"exec", "*"} fits
// "exec pod cat" as a prefix but not as a whole. The length test also keeps args[i] in range.
bool Fits(const std::vector<std::string>& pattern, const std::vector<std::string>& args, bool whole) {
  if (whole ? pattern.size() != args.size() : pattern.size() > args.size()) return false;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != "*" && pattern[i] != args[i]) return false;
  }
  return true;
}

// An absent key takes its default, but a value of the wrong type throws, which FindRule turns into
// an error.
Rule ToRule(const Json& j) {
  Rule r;
  r.out = j.value("stdout", std::string());
  r.out_file = j.value("stdout_file", std::string());
  r.err = j.value("stderr", std::string());
  r.status = j.value("status", 0);
  r.forward_to = j.value("forward_to", std::string());
  r.forward_to_port_file = j.value("forward_to_port_file", std::string());
  r.listen_delay_ms = j.value("listen_delay_ms", 0);
  r.stop_after_ms = j.value("stop_after_ms", 0);
  return r;
}

}  // namespace

std::expected<LookupResult, std::string> FindRule(const std::string& scenario_text, const std::string& program,
                                                  const std::vector<std::string>& args) {
  try {
    Json doc = Json::parse(scenario_text);
    if (!doc.is_object()) return std::unexpected("the scenario must be a JSON object of programs");
    auto prog = doc.find(program);
    if (prog == doc.end()) return LookupResult{Lookup::kNoProgram, {}};
    if (!prog->is_array()) return std::unexpected("the rules of " + program + " must be a list");
    for (const auto& j : *prog) {
      if (!j.is_object()) return std::unexpected("every rule of " + program + " must be an object");
      // A rule with both keys must pass both tests.
      if (j.contains("args") && !Fits(j["args"].get<std::vector<std::string>>(), args, true)) continue;
      if (j.contains("prefix") && !Fits(j["prefix"].get<std::vector<std::string>>(), args, false)) continue;
      return LookupResult{Lookup::kFound, ToRule(j)};
    }
    return LookupResult{Lookup::kNoRule, {}};
  } catch (const Json::exception& e) {
    return std::unexpected(std::string("bad scenario: ") + e.what());
  }
}

}  // namespace sim
