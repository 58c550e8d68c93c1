// What the HTTP client needs to know about a URL, read with libcurl's own
// URL parser so that it agrees with what libcurl then connects to.
#pragma once

#include <optional>
#include <string>

namespace tuning::detail {

// Scheme, host and port of an absolute URL; the port is the scheme's own when
// none is written. Scheme and host are in lower case.
struct Origin {
  std::string scheme;
  std::string host;
  std::string port;
  bool operator==(const Origin&) const = default;
  // "http://host:port", for messages.
  std::string Text() const;
};

// Nothing for a URL that cannot be read.
std::optional<Origin> OriginOf(const std::string& url);

// Whether two URLs share scheme, host and port. An unreadable URL shares
// nothing, not even with itself.
bool SameOrigin(const std::string& a, const std::string& b);

// Whether the URL names this machine (localhost, 127.x.x.x, [::1]).
bool IsLoopback(const std::string& url);

}  // namespace tuning::detail
