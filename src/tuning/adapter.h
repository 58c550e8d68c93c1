// The plain HTTP client of the tuning service, used as it is when the agent
// runs embedded on the host, and as the base of the Docker and Kubernetes
// connections.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "model/interfaces.h"

namespace tuning {

class Adapter : public model::TuningSvcConn {
 public:
  explicit Adapter(std::string host) : host_(std::move(host)) {}
  // Takes TUNING_HOST when no host is set yet.
  errors::Status Init() override;
  bool IsConnected() override;
  errors::Result<std::string> SendRequest(std::string_view uri, std::string_view body) override;
  const std::string& Host() const { return host_; }

 protected:
  std::string host_;
};

std::unique_ptr<Adapter> NewAdapter(std::string host);

}  // namespace tuning
