// Plain HTTP exchanges with the tuning service over libcurl. Kept apart from
// the connection types so that they deal only in URLs and answers.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "errors/error.h"
#include "model/interfaces.h"
#include "tuning/http_limits.h"

namespace tuning::detail {

struct HttpAnswer {
  long status = 0;
  // A one-line readable account of the final response: status text,
  // protocol and headers, for the log.
  std::string dump;
  // The whole body of a status-200 answer that was held; the first
  // HttpLimits::errorBodyShown bytes of any other answer.
  std::string body;
  // How many bytes of the body arrived in all.
  std::uint64_t bodyLength = 0;
};

// Takes the pieces of a status-200 answer; false stops the transfer.
using BodySink = std::function<bool(std::string_view)>;
using BodyReader = std::function<void(model::AnswerSource&)>;

// What one exchange sends and how it takes a status-200 answer: held whole
// (neither sink nor reader), handed to sink as it arrives (the logs of a
// suggestion), or pulled by reader as it arrives.
struct RequestShape {
  std::string_view body;  // empty: GET
  const BodySink* sink = nullptr;
  const BodyReader* reader = nullptr;
  // May cut the request short, and hears when it passed a time limit.
  model::RequestControl* control = nullptr;

  // Whether the answer counts as one held in memory: capped at heldAnswer
  // and given answerTime in all. The logs handed to a sink are capped at
  // streamedAnswer and held to the rate floor instead.
  bool Held() const { return sink == nullptr; }
};

// "Get|Post "<url>": <reason>", the form of every failure to reach the
// service or to read its answer.
errors::Error RequestFailed(bool post, std::string_view url, std::string_view reason);

// One libcurl handle, kept for the life of its owner so that its open
// connection, and through a kubectl port-forward its tunnel, is reused by
// every request. Requests are made one at a time; only Interrupt may be
// called from another thread.
class HttpClient {
 public:
  explicit HttpClient(const HttpLimits& limits);
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // GET when the body is empty, POST with it otherwise. A failure to reach
  // the service or to read its answer, a limit passed, a stop asked for by
  // the control and a redirect refused come back as RequestFailed. Any
  // answer other than status 200 is held in part (HttpLimits); its status
  // comes back for the caller to judge.
  // Redirects (301, 302, 303, 307, 308) are followed only to the same scheme,
  // host and port, as a stock client follows them; one elsewhere fails the
  // request before anything is sent there.
  errors::Result<HttpAnswer> Exchange(const std::string& url, const RequestShape& how);

  // Wakes a request waiting on the network so that it asks its control
  // again. Safe from any thread.
  void Interrupt();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// "64 MiB", "16 GiB", "1500 bytes": a size limit as the messages name it.
std::string SizeText(std::uint64_t bytes);

}  // namespace tuning::detail
