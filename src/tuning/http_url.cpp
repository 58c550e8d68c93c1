#include "tuning/http_url.h"

#include <curl/curl.h>

#include <memory>

#include "text/ascii.h"

namespace tuning::detail {

namespace {

using UrlHandle = std::unique_ptr<CURLU, decltype(&curl_url_cleanup)>;

std::optional<std::string> part(CURLU* url, CURLUPart which, unsigned flags) {
  char* raw = nullptr;
  if (curl_url_get(url, which, &raw, flags) != CURLUE_OK || raw == nullptr) return std::nullopt;
  std::string text = raw;
  curl_free(raw);
  return text;
}

}  // namespace

std::string Origin::Text() const { return scheme + "://" + host + ":" + port; }

std::optional<Origin> OriginOf(const std::string& url) {
  UrlHandle parsed(curl_url(), &curl_url_cleanup);
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return std::nullopt;
  auto scheme = part(parsed.get(), CURLUPART_SCHEME, 0);
  auto host = part(parsed.get(), CURLUPART_HOST, 0);
  auto port = part(parsed.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  if (!scheme || !host || !port) return std::nullopt;
  return Origin{text::ToLower(*scheme), text::ToLower(*host), *port};
}

bool SameOrigin(const std::string& a, const std::string& b) {
  auto first = OriginOf(a);
  auto second = OriginOf(b);
  return first && second && *first == *second;
}

// A proxy never stands between the tool and a service on this machine: in
// Kubernetes the service is reached through a port-forward on localhost, which
// a proxy taken from the environment cannot see.
bool IsLoopback(const std::string& url) {
  auto origin = OriginOf(url);
  if (!origin) return false;
  const std::string& host = origin->host;
  return host == "localhost" || host.starts_with("127.") || host == "[::1]";
}

}  // namespace tuning::detail
