// The tuning service's address when the agent runs under Docker: the one
// given, else the tuning container's address, detected through docker.
#pragma once

#include <memory>
#include <string>

#include "model/config.h"
#include "tuning/address_source.h"
#include "tuning/shell_access.h"

namespace tuning {

class ContainerAddress final : public AddressSource {
 public:
  ContainerAddress(const model::DockerConfig& conf, IO& io);
  // Detects the container's address when none was given.
  errors::Status Find() override;
  bool Usable() override { return !address_.empty(); }
  std::string Address() const override { return address_; }

  errors::Result<std::string> DetectTuningContainerIP();

 private:
  IO& io_;
  std::string address_;
};

std::unique_ptr<ContainerAddress> NewContainerAddress(const model::DockerConfig& conf, IO& io);

}  // namespace tuning
