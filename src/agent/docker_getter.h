#pragma once

#include <memory>
#include <string>

#include "agent/agent_getter.h"

namespace agent {

// The getter for an agent running as a Docker container.
class DockerAdapter : public Adapter {
 public:
  using Adapter::Adapter;
  errors::Result<std::vector<std::string>> GetAssetIDs(model::State& state, model::Config& config) override;
  errors::Result<std::string> getAgentContainer();
};

std::unique_ptr<DockerAdapter> NewDockerAdapter(IO& io);

}  // namespace agent
