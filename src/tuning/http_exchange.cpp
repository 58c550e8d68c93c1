#include "tuning/http_exchange.h"

#include <curl/curl.h>

#include <algorithm>

#include <csignal>
#include <memory>
#include <mutex>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace tuning::detail {

namespace {

// Process-wide libcurl set-up, done once on first use. The connection cache
// is shared between the per-request handles: a request through a kubectl
// port-forward then reuses the open tunnel instead of opening a new stream
// for every call.
class CurlGlobal {
 public:
  CurlGlobal() {
    // A peer that closes early must not kill the tool while we write to it.
    std::signal(SIGPIPE, SIG_IGN);
    curl_global_init(CURL_GLOBAL_DEFAULT);
    share_ = curl_share_init();
    if (share_ != nullptr) {
      curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &CurlGlobal::lock);
      curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &CurlGlobal::unlock);
      curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
      curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
      curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    }
  }
  ~CurlGlobal() {
    if (share_ != nullptr) curl_share_cleanup(share_);
  }
  CurlGlobal(const CurlGlobal&) = delete;
  CurlGlobal& operator=(const CurlGlobal&) = delete;

  CURLSH* share() const { return share_; }

 private:
  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
    static_cast<CurlGlobal*>(self)->mutexes_[index(data)].lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* self) {
    static_cast<CurlGlobal*>(self)->mutexes_[index(data)].unlock();
  }
  static size_t index(curl_lock_data data) {
    auto i = static_cast<size_t>(data);
    return i < CURL_LOCK_DATA_LAST ? i : 0;
  }

  CURLSH* share_ = nullptr;
  std::mutex mutexes_[CURL_LOCK_DATA_LAST];
};

CurlGlobal& curlGlobal() {
  static CurlGlobal global;
  return global;
}

// The final response's status line and headers; a redirect or an interim
// answer starts a fresh record.
struct ResponseHead {
  std::string proto;
  std::string statusText;
  std::vector<std::string> headers;
};

// Where the answer's body goes. Its size is reserved once when the answer
// announces it, so a large logs answer is not copied again and again while
// it grows.
struct Body {
  CURL* handle;
  std::string* body;
  const BodySink* okSink;
};

size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<Body*>(user);
  if (sink->okSink != nullptr) {
    long status = 0;
    curl_easy_getinfo(sink->handle, CURLINFO_RESPONSE_CODE, &status);
    if (status == 200) {
      (*sink->okSink)(std::string_view(data, size * count));
      return size * count;
    }
  }
  if (sink->body->empty()) {
    curl_off_t length = -1;
    constexpr curl_off_t kMaxReserve = curl_off_t{1} << 30;
    if (curl_easy_getinfo(sink->handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length > 0) {
      sink->body->reserve(static_cast<size_t>(std::min(length, kMaxReserve)));
    }
  }
  sink->body->append(data, size * count);
  return size * count;
}

size_t onHeader(char* data, size_t size, size_t count, void* user) {
  auto* head = static_cast<ResponseHead*>(user);
  std::string_view line(data, size * count);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.starts_with("HTTP/")) {
    *head = ResponseHead{};
    auto blank = line.find(' ');
    head->proto = std::string(line.substr(0, blank));
    if (blank != std::string_view::npos) head->statusText = std::string(line.substr(blank + 1));
  } else if (!line.empty()) {
    head->headers.emplace_back(line);
  }
  return size * count;
}

std::string dumpOf(const ResponseHead& head, size_t bodyLength) {
  return fmt::format("{{Status: \"{}\", Proto: {}, Header: [{}], ContentLength: {}}}", head.statusText,
                     head.proto, fmt::join(head.headers, "; "), bodyLength);
}

// A proxy never stands between the tool and a service on this machine: in
// Kubernetes the service is reached through a port-forward on localhost, which
// a proxy taken from the environment cannot see.
bool isLoopback(const std::string& url) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), &curl_url_cleanup);
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return false;
  char* raw = nullptr;
  if (curl_url_get(parsed.get(), CURLUPART_HOST, &raw, 0) != CURLUE_OK || raw == nullptr) return false;
  std::string host = raw;
  curl_free(raw);
  return host == "localhost" || host.starts_with("127.") || host == "[::1]";
}

}  // namespace

errors::Result<HttpAnswer> Exchange(const std::string& url, std::string_view body, const BodySink* okSink) {
  CurlGlobal& global = curlGlobal();
  const bool post = !body.empty();
  auto transportError = [&](const std::string& reason) {
    return errors::Fail(errors::Error::Foreign(fmt::format("{} \"{}\": {}", post ? "Post" : "Get", url, reason)));
  };

  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(curl_easy_init(), &curl_easy_cleanup);
  if (!handle) return transportError("cannot make an HTTP client");
  CURL* h = handle.get();

  // The service gets the tenant and nothing else of ours: libcurl's default
  // form content type and its 100-continue handshake are switched off.
  curl_slist* list = nullptr;
  for (const char* line : {"X-Tenant-Id: local", "Content-Type:", "Expect:"}) {
    curl_slist* next = curl_slist_append(list, line);
    if (next == nullptr) {
      curl_slist_free_all(list);
      return transportError("out of memory");
    }
    list = next;
  }
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(list, &curl_slist_free_all);

  char errorText[CURL_ERROR_SIZE] = {0};
  HttpAnswer answer;
  ResponseHead head;

  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  if (global.share() != nullptr) curl_easy_setopt(h, CURLOPT_SHARE, global.share());
  // The path goes out exactly as the caller escaped it.
  curl_easy_setopt(h, CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  // Redirects as a stock client follows them: at most ten; 301, 302 and 303
  // turn a POST into a GET, 307 and 308 repeat it with its body.
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  if (isLoopback(url)) curl_easy_setopt(h, CURLOPT_PROXY, "");
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  if (post) {
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  } else {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  }
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &onBody);
  Body sink{h, &answer.body, okSink};
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &onHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &head);

  CURLcode rc = curl_easy_perform(h);
  if (rc != CURLE_OK) return transportError(errorText[0] != '\0' ? errorText : curl_easy_strerror(rc));

  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &answer.status);
  answer.dump = dumpOf(head, answer.body.size());
  return answer;
}

}  // namespace tuning::detail
