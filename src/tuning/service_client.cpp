#include "tuning/service_client.h"

#include <cstdlib>

#include <fmt/format.h>

#include "logs/log.h"
#include "text/visible.h"
#include "tuning/http_exchange.h"

namespace tuning {
namespace {

// Kept as written, slip included: operators' scripts and recorded sessions
// match this text.
constexpr std::string_view kNotOk = "request {} return non ok response code: {}, body: {}";

}  // namespace

namespace {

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

}  // namespace

ServiceClient::ServiceClient(std::string host, HttpLimits limits) : host_(std::move(host)), limits_(limits) {}

ServiceClient::~ServiceClient() = default;

errors::Status ServiceClient::Init() {
  if (!host_.empty()) return {};
  // Only the embedded set-up gets here, at the first operation that needs
  // the service; the variable is never read at start.
  const char* fromEnv = std::getenv("TUNING_HOST");
  host_ = fromEnv != nullptr ? fromEnv : "";
  if (host_.empty()) return errors::Fail(errors::New("TUNING_HOST is not set"));
  return {};
}

bool ServiceClient::IsConnected() { return !host_.empty(); }

errors::Result<std::string> ServiceClient::SendRequest(std::string_view uri, std::string_view body) {
  return exchange(uri, body, nullptr);
}

errors::Status ServiceClient::SendRequestTo(std::string_view uri, std::string_view body,
                                      const std::function<void(std::string_view)>& sink) {
  auto answer = exchange(uri, body, &sink);
  if (!answer) return errors::Fail(answer.error());
  return {};
}

errors::Result<std::string> ServiceClient::exchange(std::string_view uri, std::string_view body,
                                              const std::function<void(std::string_view)>* sink) {
  // Callers may write the path with or without its leading slash; only that
  // one slash is dropped, everything behind it is sent as given.
  if (uri.starts_with('/')) uri.remove_prefix(1);
  std::string url = fmt::format("http://{}/api/v2/{}", host_, uri);

  logs::InfoLog.Print("sending " + url);
  if (!client_) client_ = std::make_unique<detail::HttpClient>(limits_);
  auto answer = client_->Exchange(url, body, sink, sink != nullptr ? limits_.streamedAnswer : limits_.heldAnswer);
  if (!answer) return errors::Fail(answer.error());
  // The status line and the headers are the service's, as is a failed
  // answer's body: shown with their control bytes written visibly.
  logs::InfoLog.Print(fmt::format("{} {}", answer->status, text::Visible(answer->dump)));

  if (answer->status != 200) {
    return errors::Fail(
        errors::Errorf(kNotOk, url, answer->status, text::Visible(shownBody(*answer))));
  }
  return std::move(answer->body);
}

std::unique_ptr<ServiceClient> NewServiceClient(std::string host, HttpLimits limits) {
  return std::make_unique<ServiceClient>(std::move(host), limits);
}

}  // namespace tuning
