#include "model/env_type.h"

#include <fmt/format.h>

namespace model {

std::string EnvType::String() const {
  if (value_ == "k8s") return "Kubernetes";
  if (value_ == "docker") return "Docker";
  if (value_ == "embedded") return "Embedded";
  return "Auto detect";
}

std::optional<std::string> EnvTypeWarning(std::string_view text) {
  if (text.empty() || text == "k8s" || text == "docker" || text == "embedded") return std::nullopt;
  return fmt::format("unkown env type: {}. using auto detect\n", text);
}

}  // namespace model
