// The getter for an agent installed on the host: reads its rules policy
// with the host's own shell.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "agent/shell_access.h"
#include "model/config.h"
#include "model/interfaces.h"

namespace agent {

class EmbeddedGetter final : public model::AgentGetter {
 public:
  explicit EmbeddedGetter(IO& io) : io_(io) {}
  errors::Result<std::vector<std::string>> GetAssetIDs(model::State& state, model::Config& config) override;

 private:
  IO& io_;
};

std::unique_ptr<EmbeddedGetter> NewEmbeddedGetter(IO& io);

}  // namespace agent
