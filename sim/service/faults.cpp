/*
 * Finds the failure switch that applies to a request and supplies the broken bodies for the
 * garbage action. FindFault filters the list by endpoint and asset and passes the first match to
 * ParseFault; whatever is wrong with the file comes back as an error text, not as an exception.
 */
#include "service/faults.h"

#include <nlohmann/json.hpp>

#include "common/files.h"

namespace sim {
namespace {

using Json = nlohmann::json;

std::expected<Fault, std::string> ParseFault(const Json& j) {
  Fault f;
  std::string action = j.value("action", std::string("respond"));
  if (action == "respond") {
    f.action = FaultAction::kRespond;
  } else if (action == "garbage") {
    f.action = FaultAction::kGarbage;
  } else if (action == "not-found") {
    f.action = FaultAction::kNotFound;
  } else if (action == "hang") {
    f.action = FaultAction::kHang;
  } else if (action == "slow") {
    f.action = FaultAction::kSlow;
  } else if (action == "endless") {
    f.action = FaultAction::kEndless;
  } else {
    return std::unexpected("unknown action: " + action);
  }
  // A missing key takes the default, but a value of the wrong type, such as "status": "503",
  // throws; FindFault catches that.
  f.status = j.value("status", 500);
  f.body = j.value("body", std::string());
  f.delayMs = j.value("delay_ms", 0);
  // Both ranges are checked whatever the action, so a hang switch with status 99 is refused too.
  // The longest delay is ten minutes.
  if (f.status < 100 || f.status > 999) return std::unexpected("status out of range");
  if (f.delayMs < 0 || f.delayMs > 600000) return std::unexpected("delay_ms out of range");
  return f;
}

}  // namespace

std::expected<std::optional<Fault>, std::string> FindFault(const std::string& dir, const std::string& endpoint,
                                                           const std::string& asset) {
  auto text = ReadFile(dir + "/faults.json");
  if (!text) return std::nullopt;
  try {
    Json doc = Json::parse(*text);
    if (!doc.is_array()) return std::unexpected("faults.json must hold a list of switches");
    for (const auto& j : doc) {
      if (!j.is_object()) return std::unexpected("every switch in faults.json must be an object");
      if (j.contains("endpoint") && j["endpoint"].get<std::string>() != endpoint) continue;
      if (j.contains("asset") && j["asset"].get<std::string>() != asset) continue;
      // Only the matching switch is parsed: an unknown action in a switch for another endpoint
      // goes unreported until a request reaches it.
      auto f = ParseFault(j);
      if (!f) return std::unexpected("faults.json: " + f.error());
      return *f;
    }
    return std::nullopt;
  } catch (const Json::exception& e) {
    return std::unexpected(std::string("faults.json: ") + e.what());
  }
}

std::string GarbageFor(const std::string& endpoint) {
  // Each text is long enough to survive the tool's cutting and is no valid
  // YAML (an unclosed flow collection) or no valid CSV (a stray quote and
  // records of different lengths).
  if (endpoint == "statistics") return "{\"statistics\":{\"totalRequests\": [1, 2,}";
  if (endpoint == "logs") return "a,b\nc\"d,e,f\n";
  // The remaining endpoints, tuning and review among them, get JSON that breaks off inside its
  // first event.
  return "{\"tuningEvents\": [{\"id\": \"x\", ";
}

}  // namespace sim
