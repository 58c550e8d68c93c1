// The one way the command reports write a JSON document: indented, and with
// bytes that are not UTF-8 (from the service) replaced rather than failing.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace commands {

std::string JsonReport(const nlohmann::ordered_json& doc);

}  // namespace commands
