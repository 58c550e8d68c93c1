// Plain HTTP exchanges with the tuning service over libcurl. Kept apart from
// the connection types so that they deal only in URLs and answers.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "errors/error.h"
#include "tuning/http_limits.h"

namespace tuning::detail {

struct HttpAnswer {
  long status = 0;
  // A one-line readable account of the final response: status text,
  // protocol and headers, for the log.
  std::string dump;
  // The whole body of a status-200 answer that was not handed to a sink; the
  // first HttpLimits::errorBodyShown bytes of any other answer.
  std::string body;
  // How many bytes the body had in all.
  std::uint64_t bodyLength = 0;
};

// Takes the pieces of a status-200 answer; false stops the transfer.
using BodySink = std::function<bool(std::string_view)>;

// One libcurl handle, kept for the life of the connection so that its open
// connection, and through a kubectl port-forward its tunnel, is reused by
// every request. Requests are made one at a time.
class HttpClient {
 public:
  explicit HttpClient(const HttpLimits& limits);
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // GET when body is empty, POST with body otherwise. A failure to reach the
  // service or to read its answer, a limit passed and a redirect refused come
  // back as "Get|Post "<url>": <reason>". With okSink, the body of a
  // status-200 answer goes to it piece by piece (at most okCap bytes in all)
  // and is not kept, until it returns false, which fails the request ("the
  // answer was not taken"); without, it is kept whole (at most okCap bytes). Any
  // other answer's body is kept in part (HttpLimits).
  // Redirects (301, 302, 303, 307, 308) are followed only to the same scheme,
  // host and port, as a stock client follows them; one elsewhere fails the
  // request before anything is sent there.
  errors::Result<HttpAnswer> Exchange(const std::string& url, std::string_view body, const BodySink* okSink,
                                      std::uint64_t okCap);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// "64 MiB", "16 GiB", "1500 bytes": a size limit as the messages name it.
std::string SizeText(std::uint64_t bytes);

}  // namespace tuning::detail
