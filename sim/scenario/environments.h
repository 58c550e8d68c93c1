// Ready-made program scenarios (see program/scenario.h) for the three kinds
// of host the tool can face: a Docker host, a Kubernetes cluster reached with
// helm and kubectl, and a host with the agent installed directly.
#pragma once

#include <expected>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace sim {

inline constexpr const char* kPolicyPath = "/etc/qv/conf/rules/rules.policy";

// Names the scenarios use, so tests can refer to them.
inline constexpr const char* kAgentContainer = "3f9a1c2b7d4e";
inline constexpr const char* kTuningContainer = "8b2e6d0f1a9c";
inline constexpr const char* kAgentPod = "tarn-gate-agent-6d5f7c8b9-x2k4p";
inline constexpr const char* kTuningPod = "tarn-gate-tuning-7c9d4b6f5-q8m2n";

struct ScenarioOptions {
  std::string env;                // docker, k8s or embedded
  std::vector<std::string> assets;
  std::string namespace_name = "tarn";
  std::string tuning_ip = "127.0.0.1";  // what docker inspect prints
  std::string forward_to;               // k8s: "HOST:PORT" of the service
  std::string forward_to_port_file;     // k8s: or a file holding its port
  std::string policy_file;              // the policy is read from there, not held in the scenario
};

// The scenario, or an error text for an unknown environment.
std::expected<nlohmann::ordered_json, std::string> ScenarioFor(const ScenarioOptions& o);

}  // namespace sim
