// One plain HTTP exchange with the tuning service over libcurl. Kept apart
// from the connection types so that they deal only in URLs and answers.
#pragma once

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
errors::Result<HttpAnswer> Exchange(const std::string& url, std::string_view body);

}  // namespace tuning::detail
