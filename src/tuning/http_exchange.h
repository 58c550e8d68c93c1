// One plain HTTP exchange with the tuning service over libcurl. Kept apart
// from the connection types so that they deal only in URLs and answers.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "errors/error.h"

namespace tuning::detail {

struct HttpAnswer {
  long status = 0;
  // A one-line readable account of the final response: status text,
  // protocol and headers, for the log.
  std::string dump;
  std::string body;
};

// GET when body is empty, POST with body otherwise. A failure to reach the
// service or to read its answer comes back as the transport's own message.
// With okSink, the body of a status-200 answer goes to it piece by piece and
// is not kept in the answer; any other answer's body is kept as before.
using BodySink = std::function<void(std::string_view)>;
errors::Result<HttpAnswer> Exchange(const std::string& url, std::string_view body, const BodySink* okSink = nullptr);

}  // namespace tuning::detail
