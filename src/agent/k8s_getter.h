#pragma once

#include <memory>
#include <string>

#include <vector>

#include "agent/shell_access.h"
#include "model/config.h"
#include "model/interfaces.h"

namespace agent {

// The getter for an agent in a Kubernetes pod. It binds the K8SConfig of the
// first Config it is given and writes the agent pod and namespace into it.
class K8SGetter final : public model::AgentGetter {
 public:
  explicit K8SGetter(IO& io) : io_(io) {}
  errors::Result<std::vector<std::string>> GetAssetIDs(model::State& state, model::Config& config) override;
  errors::Status InitConf(model::Config& config);

 private:
  IO& io_;
  model::K8SConfig* conf_ = nullptr;
};

std::unique_ptr<K8SGetter> NewK8SGetter(IO& io);

}  // namespace agent
