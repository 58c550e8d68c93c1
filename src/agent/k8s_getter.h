#pragma once

#include <memory>
#include <string>

#include "agent/agent_getter.h"

namespace agent {

// The getter for an agent in a Kubernetes pod. It binds the K8SConfig of the
// first Config it is given and writes the agent pod and namespace into it.
class K8SAdapter : public Adapter {
 public:
  using Adapter::Adapter;
  errors::Result<std::vector<std::string>> GetAssetIDs(model::State& state, model::Config& config) override;
  errors::Status initConf(model::Config& config);

 private:
  model::K8SConfig* conf_ = nullptr;
};

std::unique_ptr<K8SAdapter> NewK8SAdapter(IO& io);

}  // namespace agent
