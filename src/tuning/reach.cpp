#include "tuning/reach.h"

#include <curl/curl.h>

#include <memory>
#include <string>

#include <fmt/format.h>

#include "text/ascii.h"
#include "text/duration.h"
#include "tuning/http_url.h"

namespace tuning {

errors::Status Reach(std::string_view host, std::chrono::milliseconds limit) {
  const std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(curl_easy_init(), &curl_easy_cleanup);
  if (!handle) return errors::Fail(errors::New("cannot make an HTTP client"));
  CURL* h = handle.get();
  const std::string url = fmt::format("http://{}/", host);
  char errorText[CURL_ERROR_SIZE] = "";
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http");
  // As the requests go: straight to this machine, elsewhere through the
  // proxy the environment names.
  curl_easy_setopt(h, CURLOPT_PROXY, detail::IsLoopback(url) ? "" : nullptr);
  curl_easy_setopt(h, CURLOPT_CONNECT_ONLY, 1L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limit.count()));

  const CURLcode rc = curl_easy_perform(h);
  if (rc == CURLE_OK) return {};
  if (rc == CURLE_OPERATION_TIMEDOUT) {
    return errors::Fail(errors::Error::Foreign(fmt::format(
        "no connection within {}", text::DurationText(std::chrono::duration_cast<std::chrono::nanoseconds>(limit)))));
  }
  long osErrno = 0;
  if (rc == CURLE_COULDNT_CONNECT && curl_easy_getinfo(h, CURLINFO_OS_ERRNO, &osErrno) == CURLE_OK && osErrno != 0) {
    return errors::Fail(errors::Error::Foreign(errors::Reason(static_cast<int>(osErrno))));
  }
  // libcurl's own words otherwise ("Could not resolve host: tuning"), begun
  // in lower case as the system's reasons are.
  std::string why = errorText[0] != '\0' ? errorText : curl_easy_strerror(rc);
  if (!why.empty()) why[0] = text::ToLower(why[0]);
  return errors::Fail(errors::Error::Foreign(why));
}

}  // namespace tuning
