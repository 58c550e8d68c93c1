#pragma once

#include <memory>
#include <string>

#include <vector>

#include "agent/shell_access.h"
#include "model/config.h"
#include "model/interfaces.h"

namespace agent {

// The getter for an agent running as a Docker container.
class DockerGetter final : public model::AgentGetter {
 public:
  explicit DockerGetter(IO& io) : io_(io) {}
  errors::Result<std::vector<std::string>> GetAssetIDs(model::State& state, model::Config& config) override;
  errors::Result<std::string> GetAgentContainer();

 private:
  IO& io_;
};

std::unique_ptr<DockerGetter> NewDockerGetter(IO& io);

}  // namespace agent
