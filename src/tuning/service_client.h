// The plain HTTP client of the tuning service, used as it is when the agent
// runs embedded on the host, and as the base of the Docker and Kubernetes
// connections.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "model/interfaces.h"
#include "tuning/http_limits.h"

namespace tuning {

namespace detail {
class HttpClient;
}

// One libcurl handle serves every request of the connection (made at the
// first request), so an open connection to the service is reused.
//
// Answer sizes: SendRequest keeps the answer in memory and takes at most
// HttpLimits::heldAnswer bytes; SendRequestTo hands a successful answer on
// piece by piece and takes at most HttpLimits::streamedAnswer bytes. Past the
// cap the request fails with an error that names it; a sink may then have had
// part of the answer, which the caller drops. Connect and stall limits and
// redirects: see HttpLimits and HttpClient.
class ServiceClient : public model::TuningSvcConn {
 public:
  explicit ServiceClient(std::string host, HttpLimits limits = {});
  ~ServiceClient() override;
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

  HttpLimits limits_;
  std::unique_ptr<detail::HttpClient> client_;
};

std::unique_ptr<ServiceClient> NewServiceClient(std::string host, HttpLimits limits = {});

}  // namespace tuning
