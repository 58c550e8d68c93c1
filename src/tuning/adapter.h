// The plain HTTP client of the tuning service, used as it is when the agent
// runs embedded on the host, and as the base of the Docker and Kubernetes
// connections.
#pragma once

#include <functional>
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
  errors::Status SendRequestTo(std::string_view uri, std::string_view body,
                               const std::function<void(std::string_view)>& sink) override;
  const std::string& Host() const { return host_; }

 protected:
  std::string host_;

 private:
  errors::Result<std::string> exchange(std::string_view uri, std::string_view body,
                                       const std::function<void(std::string_view)>* sink);
};

std::unique_ptr<Adapter> NewAdapter(std::string host);

}  // namespace tuning
