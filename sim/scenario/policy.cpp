/*
 * Turns a list of asset IDs into the policy text, an indented JSON document with the rules under
 * rulebase.rulesConfig. The output depends on the list alone, so separate calls with the same
 * assets give the same text.
 */
#include "scenario/policy.h"

#include <fmt/core.h>

#include <nlohmann/json.hpp>

namespace sim {

std::string PolicyFor(const std::vector<std::string>& assets) {
  using Json = nlohmann::ordered_json;
  Json rules = Json::array();
  for (size_t i = 0; i < assets.size(); ++i) {
    const std::string& id = assets[i];
    Json rule;
    rule["assetId"] = id;
    rule["assetName"] = id;
    // Derived from the position, not the asset, so repeated IDs still get distinct rules: index 0
    // ends in 0000005a0000 and index 1 in 0000005a0001.
    rule["ruleId"] = fmt::format("7c1e52a0-4d3b-4f6a-9b2e-{:012x}", 0x5a0000 + i);
    rule["ruleName"] = "Protect " + id;
    rule["context"] = "Any(EqualHost(" + id + "))";
    rule["priority"] = static_cast<int64_t>(i + 1);
    rule["isCleanup"] = false;
    rule["parameters"] = Json::array();
    // The inner braces form one object and Json::array wraps it in a list. Numbers start at 1 and
    // are padded to four digits: index 0 gives p-web-0001.
    rule["practices"] = Json::array({Json{{"practiceId", fmt::format("p-web-{:04d}", i + 1)},
                                          {"practiceName", "Web Application Best Practice"},
                                          {"practiceType", "WebApplication"}}});
    rule["triggers"] = Json::array({Json{{"triggerId", fmt::format("t-log-{:04d}", i + 1)},
                                         {"triggerName", "Log Trigger"},
                                         {"triggerType", "log"}}});
    rule["zoneId"] = "";
    rule["zoneName"] = "";
    rules.push_back(std::move(rule));
  }
  Json doc;
  doc["rulebase"]["rulesConfig"] = std::move(rules);
  doc["rulebase"]["usersIdentifiers"] =
      Json::array({Json{{"context", "All()"},
                        {"sourceIdentifier", "x-forwarded-for"},
                        {"identifierValues", Json::array()}}});
  // The replace handler keeps an asset ID with invalid UTF-8 from making dump throw.
  return doc.dump(4, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace sim
