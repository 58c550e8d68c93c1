#include "model/env_type.h"

#include <fmt/format.h>

namespace model {
namespace {

// Kept as written, slip included: operators' scripts and recorded sessions
// match this text.
constexpr std::string_view kUnknownEnvType = "unkown env type: {}. using auto detect\n";

}  // namespace

std::string EnvType::String() const {
  if (value_ == "k8s") return "Kubernetes";
  if (value_ == "docker") return "Docker";
  if (value_ == "embedded") return "Embedded";
  return "Auto detect";
}

std::optional<std::string> EnvTypeWarning(std::string_view text) {
  if (text.empty() || text == "k8s" || text == "docker" || text == "embedded") return std::nullopt;
  return fmt::format(kUnknownEnvType, text);
}

}  // namespace model
