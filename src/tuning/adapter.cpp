#include "tuning/adapter.h"

#include <cstdlib>

#include <fmt/format.h>

#include "logs/log.h"
#include "text/visible.h"
#include "tuning/http_exchange.h"

namespace tuning {

errors::Status Adapter::Init() {
  if (!host_.empty()) return {};
  // Only the embedded set-up gets here, at the first operation that needs
  // the service; the variable is never read at start.
  const char* fromEnv = std::getenv("TUNING_HOST");
  host_ = fromEnv != nullptr ? fromEnv : "";
  if (host_.empty()) return errors::Fail(errors::New("TUNING_HOST is not set"));
  return {};
}

bool Adapter::IsConnected() { return !host_.empty(); }

errors::Result<std::string> Adapter::SendRequest(std::string_view uri, std::string_view body) {
  return exchange(uri, body, nullptr);
}

errors::Status Adapter::SendRequestTo(std::string_view uri, std::string_view body,
                                      const std::function<void(std::string_view)>& sink) {
  auto answer = exchange(uri, body, &sink);
  if (!answer) return errors::Fail(answer.error());
  return {};
}

errors::Result<std::string> Adapter::exchange(std::string_view uri, std::string_view body,
                                              const std::function<void(std::string_view)>* sink) {
  // Callers may write the path with or without its leading slash; only that
  // one slash is dropped, everything behind it is sent as given.
  if (uri.starts_with('/')) uri.remove_prefix(1);
  std::string url = fmt::format("http://{}/api/v2/{}", host_, uri);

  logs::InfoLog.Print("sending " + url);
  auto answer = detail::Exchange(url, body, sink);
  if (!answer) return errors::Fail(answer.error());
  // The status line and the headers are the service's, as is a failed
  // answer's body: shown with their control bytes written visibly.
  logs::InfoLog.Print(fmt::format("{} {}", answer->status, text::Visible(answer->dump)));

  if (answer->status != 200) {
    return errors::Fail(
        errors::Errorf("request {} return non ok response code: {}, body: {}", url, answer->status,
                       text::Visible(answer->body)));
  }
  return std::move(answer->body);
}

std::unique_ptr<Adapter> NewAdapter(std::string host) { return std::make_unique<Adapter>(std::move(host)); }

}  // namespace tuning
