#include "tuning/http_exchange.h"

#include <curl/curl.h>

#include <algorithm>
#include <csignal>
#include <exception>
#include <mutex>
#include <optional>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "tuning/http_url.h"

namespace tuning::detail {

namespace {

// Process-wide libcurl set-up, done once before the first handle.
void curlGlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] {
    // A peer that closes early must not kill the tool while we write to it.
    std::signal(SIGPIPE, SIG_IGN);
    curl_global_init(CURL_GLOBAL_DEFAULT);
  });
}

// The headers of the answer kept for the log line. A hostile answer could
// send header lines without end; past this much they are only counted.
constexpr size_t kHeadKept = 16 * 1024;

// The final response's status line and headers; a redirect or an interim
// answer starts a fresh record.
struct ResponseHead {
  std::string proto;
  std::string statusText;
  std::vector<std::string> headers;
  size_t kept = 0;
  size_t dropped = 0;
};

// What one transfer (one hop of a redirect chain) reads. The callbacks stop
// the transfer by returning a short count after saying why in `failure`.
struct Transfer {
  CURL* handle = nullptr;
  const BodySink* okSink = nullptr;
  std::uint64_t okCap = 0;
  std::uint64_t otherCap = 0;
  std::uint64_t shown = 0;

  ResponseHead head;
  std::string body;
  std::uint64_t received = 0;
  bool looked = false;      // the announced length has been checked
  bool connected = false;   // a connection was made or reused
  std::optional<std::string> failure;
};

std::string sizeLimitPassed(std::uint64_t cap) {
  return fmt::format("size limit passed: the answer is larger than {}", SizeText(cap));
}

size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  long status = 0;
  curl_easy_getinfo(t->handle, CURLINFO_RESPONSE_CODE, &status);
  const bool ok = status == 200;
  const bool streamed = ok && t->okSink != nullptr;
  const std::uint64_t cap = ok ? t->okCap : t->otherCap;

  if (!t->looked) {
    t->looked = true;
    // An answer that announces more than the cap fails before any of it is
    // taken; a held one gets its room once instead of growing by copies.
    curl_off_t length = -1;
    if (curl_easy_getinfo(t->handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length > 0) {
      if (static_cast<std::uint64_t>(length) > cap) {
        t->failure = sizeLimitPassed(cap);
        return 0;
      }
      if (!streamed) {
        auto room = static_cast<std::uint64_t>(length);
        t->body.reserve(static_cast<size_t>(ok ? room : std::min(room, t->shown)));
      }
    }
  }
  if (n > cap - t->received) {
    t->failure = sizeLimitPassed(cap);
    return 0;
  }
  t->received += n;

  try {
    if (streamed) {
      if (!(*t->okSink)(std::string_view(data, n))) {
        t->failure = "the answer was not taken";
        return 0;
      }
    } else if (ok) {
      t->body.append(data, n);
    } else if (t->body.size() < t->shown) {
      t->body.append(data, static_cast<size_t>(std::min<std::uint64_t>(n, t->shown - t->body.size())));
    }
  } catch (const std::exception& e) {
    t->failure = fmt::format("cannot take the answer: {}", e.what());
    return 0;
  }
  return n;
}

size_t onHeader(char* data, size_t size, size_t count, void* user) {
  auto* head = &static_cast<Transfer*>(user)->head;
  std::string_view line(data, size * count);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.starts_with("HTTP/")) {
    *head = ResponseHead{};
    auto blank = line.find(' ');
    head->proto = std::string(line.substr(0, std::min(blank, kHeadKept)));
    if (blank != std::string_view::npos) head->statusText = std::string(line.substr(blank + 1, kHeadKept));
  } else if (!line.empty()) {
    if (head->kept + line.size() <= kHeadKept) {
      head->headers.emplace_back(line);
      head->kept += line.size();
    } else {
      head->dropped += line.size();
    }
  }
  return size * count;
}

int onConnected(void* user, char*, char*, int, int) {
  static_cast<Transfer*>(user)->connected = true;
  return CURL_PREREQFUNC_OK;
}

std::string dumpOf(const ResponseHead& head, std::uint64_t bodyLength) {
  std::string dropped = head.dropped > 0 ? fmt::format("; ({} more header bytes)", head.dropped) : "";
  return fmt::format("{{Status: \"{}\", Proto: {}, Header: [{}{}], ContentLength: {}}}", head.statusText,
                     head.proto, fmt::join(head.headers, "; "), dropped, bodyLength);
}

std::string durationText(std::chrono::milliseconds d) {
  if (d.count() % 1000 == 0) return fmt::format("{} s", d.count() / 1000);
  return fmt::format("{} ms", d.count());
}

bool isRedirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

std::string SizeText(std::uint64_t bytes) {
  constexpr std::uint64_t kKiB = 1024;
  for (auto [unit, name] : {std::pair{kKiB * kKiB * kKiB, "GiB"}, {kKiB * kKiB, "MiB"}, {kKiB, "KiB"}}) {
    if (bytes >= unit && bytes % unit == 0) return fmt::format("{} {}", bytes / unit, name);
  }
  return fmt::format("{} bytes", bytes);
}

struct HttpClient::Impl {
  HttpLimits limits;
  CURL* handle = nullptr;
  curl_slist* headers = nullptr;
  char errorText[CURL_ERROR_SIZE] = {0};
  Transfer transfer;

  ~Impl() {
    if (handle != nullptr) curl_easy_cleanup(handle);
    curl_slist_free_all(headers);
  }

  // Everything that is the same for every request is set once here; what a
  // request sets is set again by every request (see perform).
  bool setUp() {
    curlGlobalInit();
    handle = curl_easy_init();
    if (handle == nullptr) return false;
    // The service gets the tenant and nothing else of ours: libcurl's default
    // form content type and its 100-continue handshake are switched off.
    for (const char* line : {"X-Tenant-Id: local", "Content-Type:", "Expect:"}) {
      curl_slist* next = curl_slist_append(headers, line);
      if (next == nullptr) return false;
      headers = next;
    }
    CURL* h = handle;
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    // The path goes out exactly as the caller escaped it.
    curl_easy_setopt(h, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are looked at one by one in Exchange, never followed blindly.
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect.count()));
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.stall.count()));
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &onBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &onHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_PREREQFUNCTION, &onConnected);
    curl_easy_setopt(h, CURLOPT_PREREQDATA, &transfer);
    return true;
  }

  // One request and its answer, redirects not followed. Nothing is left
  // over from the request before: URL, proxy, method and body are all set.
  std::optional<std::string> perform(const std::string& url, bool post, std::string_view body,
                                     const BodySink* okSink, std::uint64_t okCap) {
    CURL* h = handle;
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    // nullptr: libcurl takes the proxy from the environment as it would by default.
    curl_easy_setopt(h, CURLOPT_PROXY, IsLoopback(url) ? "" : nullptr);
    if (post) {
      curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.data());
      curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    } else {
      curl_easy_setopt(h, CURLOPT_POSTFIELDS, nullptr);
      curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t{-1});
      curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    }
    transfer = Transfer{};
    transfer.handle = h;
    transfer.okSink = okSink;
    transfer.okCap = okCap;
    transfer.otherCap = limits.heldAnswer;
    transfer.shown = limits.errorBodyShown;
    errorText[0] = '\0';

    CURLcode rc = curl_easy_perform(h);
    if (rc == CURLE_OK) return std::nullopt;
    if (transfer.failure) return transfer.failure;
    if (rc == CURLE_OPERATION_TIMEDOUT) {
      if (!transfer.connected) {
        return fmt::format("connect time limit passed: no connection within {}", durationText(limits.connect));
      }
      return fmt::format("stall limit passed: less than one byte a second for {}", durationText(limits.stall));
    }
    return std::string(errorText[0] != '\0' ? errorText : curl_easy_strerror(rc));
  }
};

HttpClient::HttpClient(const HttpLimits& limits) : impl_(std::make_unique<Impl>()) { impl_->limits = limits; }

HttpClient::~HttpClient() = default;

errors::Result<HttpAnswer> HttpClient::Exchange(const std::string& url, std::string_view body,
                                                const BodySink* okSink, std::uint64_t okCap) {
  bool post = !body.empty();
  // The method word names the request as the caller made it, the URL the
  // place that failed (the last one of a redirect chain).
  const char* method = post ? "Post" : "Get";
  std::string at = url;
  auto fail = [&](const std::string& reason) {
    return errors::Fail(errors::Error::Foreign(fmt::format("{} \"{}\": {}", method, at, reason)));
  };
  if (impl_->handle == nullptr && !impl_->setUp()) return fail("cannot make an HTTP client");

  for (int redirects = 0;; ++redirects) {
    if (auto failed = impl_->perform(at, post, body, okSink, okCap)) return fail(*failed);

    HttpAnswer answer;
    curl_easy_getinfo(impl_->handle, CURLINFO_RESPONSE_CODE, &answer.status);
    char* location = nullptr;
    if (isRedirect(answer.status) && curl_easy_getinfo(impl_->handle, CURLINFO_REDIRECT_URL, &location) == CURLE_OK &&
        location != nullptr) {
      // Only the service itself may send a request elsewhere on it: a
      // redirect to any other scheme, host or port could hand the operator's
      // decisions to whoever listens there.
      std::string target = location;
      if (!SameOrigin(at, target)) {
        auto origin = OriginOf(target);
        return fail(fmt::format("redirect to {} refused: only the same scheme, host and port are followed",
                                origin ? origin->Text() : std::string("an unreadable address")));
      }
      if (redirects == impl_->limits.redirects) return fail(fmt::format("stopped after {} redirects", redirects));
      // As a stock client does: 301, 302 and 303 turn a POST into a GET of
      // the new place, 307 and 308 repeat it with its body.
      if (answer.status != 307 && answer.status != 308) {
        post = false;
        body = {};
      }
      at = std::move(target);
      continue;
    }

    answer.bodyLength = impl_->transfer.received;
    answer.body = std::move(impl_->transfer.body);
    answer.dump = dumpOf(impl_->transfer.head, answer.bodyLength);
    return answer;
  }
}

}  // namespace tuning::detail
