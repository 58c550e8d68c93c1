// The run's configuration: filled by the command line, completed by discovery.
#pragma once

#include <cstdint>
#include <string>

#include "model/env_type.h"

namespace model {

struct K8SConfig {
  std::string Namespace;
  std::string TuningPodName;
  std::string AgentPodName;
  int64_t Port = 0;  // 0: choose a free local port
};

struct DockerConfig {
  std::string TuningIP;
  std::string AgentContainer;
};

struct EmbeddedConfig {
  std::string Host;
};

struct Config {
  EnvType Env;
  K8SConfig k8s;
  DockerConfig docker;
  EmbeddedConfig embedded;
};

inline Config NewConfig() { return Config{}; }

}  // namespace model
