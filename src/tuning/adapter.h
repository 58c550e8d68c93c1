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
struct ExchangeSpec;
struct ClientShelf;
}  // namespace detail

// One libcurl handle serves every request of the connection, so an open
// connection to the service is reused; each requester handed out for a
// concurrent fetch has a handle of its own, which goes back on a shelf when
// the requester ends, so that the next fetch reuses its connection too.
//
// Answer sizes and times: SendRequest keeps the answer in memory and
// SendRequestReading has it read as it arrives, both taking at most
// HttpLimits::heldAnswer bytes, whole within HttpLimits::answerTime;
// SendRequestTo hands a successful answer on piece by piece and takes at most
// HttpLimits::streamedAnswer bytes, as long as they keep coming at
// HttpLimits::streamFloor a second. Past a cap or a limit the request fails
// with an error that names it; a sink may then have had part of the answer,
// which the caller drops. A sink that wants no more ends the request at once,
// as a failure. Connect and stall limits and redirects: see
// HttpLimits and HttpClient.
class Adapter : public model::TuningSvcConn {
 public:
  explicit Adapter(std::string host, HttpLimits limits = {});
  ~Adapter() override;
  // Takes TUNING_HOST when no host is set yet.
  errors::Status Init() override;
  bool IsConnected() override;
  errors::Result<std::string> SendRequest(std::string_view uri, std::string_view body) override;
  errors::Status SendRequestTo(std::string_view uri, std::string_view body,
                               const BodySink& sink) override;
  errors::Status SendRequestReading(std::string_view uri, std::string_view body, model::RequestControl* control,
                                    const std::function<void(model::AnswerSource&)>& read) override;
  void Interrupt() override;
  // Reaches the host this connection has found; asked for once it is set.
  std::unique_ptr<model::TuningRequests> NewRequester() override;
  const std::string& Host() const { return host_; }

 protected:
  std::string host_;

 private:
  HttpLimits limits_;
  std::unique_ptr<detail::HttpClient> client_;
  std::shared_ptr<detail::ClientShelf> shelf_;
};

std::unique_ptr<Adapter> NewAdapter(std::string host, HttpLimits limits = {});

}  // namespace tuning
