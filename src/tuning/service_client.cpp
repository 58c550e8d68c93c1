#include "tuning/service_client.h"

#include <mutex>
#include <vector>

#include <fmt/format.h>

#include "logs/log.h"
#include "text/visible.h"
#include "tuning/fixed_host.h"
#include "tuning/http_exchange.h"

namespace tuning {

namespace detail {

// Handles of requesters that have ended, with their open connections.
struct ClientShelf {
  std::mutex mu;
  std::vector<std::unique_ptr<HttpClient>> idle;
};

}  // namespace detail

namespace {

// Kept as written, slip included: operators' scripts and recorded sessions
// match this text.
constexpr std::string_view kNotOk = "request {} return non ok response code: {}, body: {}";

// The body of a failed answer as the message shows it: its first bytes,
// never cutting a UTF-8 character in two, and how much more there was.
std::string shownBody(const detail::HttpAnswer& answer) {
  std::string_view kept = answer.body;
  if (answer.bodyLength <= kept.size()) return std::string(kept);
  auto byte = [&](size_t i) { return static_cast<unsigned char>(kept[i]); };
  // A lead byte at most three bytes from the end whose character is not all
  // there: the cut goes before it.
  size_t lead = kept.size();
  while (lead > 0 && kept.size() - lead < 3 && (byte(lead - 1) & 0xC0) == 0x80) --lead;
  if (lead > 0 && byte(lead - 1) >= 0xC0) {
    size_t length = byte(lead - 1) >= 0xF0 ? 4 : byte(lead - 1) >= 0xE0 ? 3 : 2;
    if (kept.size() - (lead - 1) < length) kept = kept.substr(0, lead - 1);
  }
  return fmt::format("{}... [{} more bytes cut]", kept, answer.bodyLength - kept.size());
}

// One request to the service at host through client: the framing every
// request shares, whoever sends it.
errors::Result<std::string> exchange(detail::HttpClient& client, const std::string& host, std::string_view uri,
                                     const detail::RequestShape& how) {
  // Callers may write the path with or without its leading slash; only that
  // one slash is dropped, everything behind it is sent as given.
  if (uri.starts_with('/')) uri.remove_prefix(1);
  std::string url = fmt::format("http://{}/api/v2/{}", host, uri);

  // A request that a fetch has given up on before it went out is not sent,
  // and the log does not say it was.
  if (how.control != nullptr && how.control->stopReason) {
    if (auto reason = how.control->stopReason()) {
      return errors::Fail(detail::RequestFailed(!how.body.empty(), url, *reason));
    }
  }
  logs::InfoLog.Print("sending " + url);
  auto answer = client.Exchange(url, how);
  if (!answer) return errors::Fail(answer.error());
  // The status line and the headers are the service's, as is a failed
  // answer's body: shown with their control bytes written visibly.
  logs::InfoLog.Print(fmt::format("{} {}", answer->status, text::Visible(answer->dump)));

  if (answer->status != 200) {
    return errors::Fail(errors::Errorf(kNotOk, url, answer->status, text::Visible(shownBody(*answer))));
  }
  return std::move(answer->body);
}

errors::Status withoutBody(errors::Result<std::string> answer) {
  if (!answer) return errors::Fail(answer.error());
  return {};
}

// A requester of a concurrent fetch: the connection's address as it was when
// the fetch began, and a handle of its own.
class Requester final : public model::TuningRequests {
 public:
  Requester(std::string host, const HttpLimits& limits, std::shared_ptr<detail::ClientShelf> shelf)
      : host_(std::move(host)), shelf_(std::move(shelf)) {
    {
      std::lock_guard lock(shelf_->mu);
      if (!shelf_->idle.empty()) {
        client_ = std::move(shelf_->idle.back());
        shelf_->idle.pop_back();
      }
    }
    if (!client_) client_ = std::make_unique<detail::HttpClient>(limits);
  }
  ~Requester() override {
    std::lock_guard lock(shelf_->mu);
    shelf_->idle.push_back(std::move(client_));
  }

  errors::Result<std::string> SendRequest(std::string_view uri, std::string_view body) override {
    return exchange(*client_, host_, uri, {.body = body});
  }
  errors::Status SendRequestTo(std::string_view uri, std::string_view body,
                               const BodySink& sink) override {
    return withoutBody(exchange(*client_, host_, uri, {.body = body, .sink = &sink}));
  }
  errors::Status SendRequestReading(std::string_view uri, std::string_view body, model::RequestControl* control,
                                    const std::function<void(model::AnswerSource&)>& read) override {
    return withoutBody(exchange(*client_, host_, uri, {.body = body, .reader = &read, .control = control}));
  }
  void Interrupt() override { client_->Interrupt(); }

 private:
  const std::string host_;
  std::shared_ptr<detail::ClientShelf> shelf_;
  std::unique_ptr<detail::HttpClient> client_;
};

}  // namespace

ServiceClient::ServiceClient(std::unique_ptr<AddressSource> address, HttpLimits limits)
    : address_(std::move(address)),
      limits_(limits),
      client_(std::make_unique<detail::HttpClient>(limits_)),
      shelf_(std::make_shared<detail::ClientShelf>()) {}

ServiceClient::~ServiceClient() = default;

errors::Status ServiceClient::Init() { return address_->Find(); }

bool ServiceClient::IsConnected() { return address_->Usable(); }

errors::Result<std::string> ServiceClient::SendRequest(std::string_view uri, std::string_view body) {
  return exchange(*client_, address_->Address(), uri, {.body = body});
}

errors::Status ServiceClient::SendRequestTo(std::string_view uri, std::string_view body, const BodySink& sink) {
  return withoutBody(exchange(*client_, address_->Address(), uri, {.body = body, .sink = &sink}));
}

errors::Status ServiceClient::SendRequestReading(std::string_view uri, std::string_view body,
                                                 model::RequestControl* control,
                                                 const std::function<void(model::AnswerSource&)>& read) {
  return withoutBody(
      exchange(*client_, address_->Address(), uri, {.body = body, .reader = &read, .control = control}));
}

void ServiceClient::Interrupt() { client_->Interrupt(); }

std::unique_ptr<model::TuningRequests> ServiceClient::NewRequester() {
  return std::make_unique<Requester>(address_->Address(), limits_, shelf_);
}

std::unique_ptr<ServiceClient> NewServiceClient(std::unique_ptr<AddressSource> address, HttpLimits limits) {
  return std::make_unique<ServiceClient>(std::move(address), limits);
}

std::unique_ptr<ServiceClient> NewServiceClient(std::string host, HttpLimits limits) {
  return NewServiceClient(std::make_unique<FixedHost>(std::move(host)), limits);
}

}  // namespace tuning
