// The HTTP client of the tuning service, in every environment: it is handed
// the environment's address source and asks it for the address before use.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "model/interfaces.h"
#include "tuning/address_source.h"
#include "tuning/http_limits.h"

namespace tuning {

namespace detail {
class HttpClient;
struct RequestShape;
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
class ServiceClient final : public model::TuningSvcConn {
 public:
  explicit ServiceClient(std::unique_ptr<AddressSource> address, HttpLimits limits = {});
  ~ServiceClient() override;
  // Has the address source find the address.
  errors::Status Init() override;
  // Whether the address source's address may be used now.
  bool IsConnected() override;
  errors::Result<std::string> SendRequest(std::string_view uri, std::string_view body) override;
  errors::Status SendRequestTo(std::string_view uri, std::string_view body,
                               const BodySink& sink) override;
  errors::Status SendRequestReading(std::string_view uri, std::string_view body, model::RequestControl* control,
                                    const std::function<void(model::AnswerSource&)>& read) override;
  void Interrupt() override;
  // Reaches the address this connection has found; asked for once it is set.
  std::unique_ptr<model::TuningRequests> NewRequester() override;
  std::string Address() const override { return address_->Address(); }
  AddressSource& Source() { return *address_; }

 private:
  std::unique_ptr<AddressSource> address_;
  HttpLimits limits_;
  std::unique_ptr<detail::HttpClient> client_;
  std::shared_ptr<detail::ClientShelf> shelf_;
};

std::unique_ptr<ServiceClient> NewServiceClient(std::unique_ptr<AddressSource> address, HttpLimits limits = {});
// The client of a service at a fixed host (TUNING_HOST when host is empty).
std::unique_ptr<ServiceClient> NewServiceClient(std::string host, HttpLimits limits = {});

}  // namespace tuning
