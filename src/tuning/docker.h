// The tuning connection when the agent runs under Docker: the tuning
// container's address is detected through docker when none was given.
#pragma once

#include <memory>
#include <string>

#include "model/config.h"
#include "tuning/service_client.h"
#include "tuning/shell_access.h"

namespace tuning {

class DockerAdapter : public ServiceClient {
 public:
  DockerAdapter(const model::DockerConfig& conf, IO& io);
  errors::Status Init() override;
  errors::Result<std::string> detectTuningContainerIP();

 private:
  IO& io_;
};

std::unique_ptr<DockerAdapter> NewDockerAdapter(const model::DockerConfig& conf, IO& io);

}  // namespace tuning
