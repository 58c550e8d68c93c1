#include "tuning/http_transfer.h"

#include <algorithm>
#include <csignal>
#include <exception>
#include <mutex>

#include <fmt/format.h>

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
// A pulled body waits in memory up to about this much; libcurl then holds
// the transfer until the reader has taken it, so a fast service cannot fill
// the memory of a slow reader.
constexpr size_t kPendingMax = 64 * 1024;
// How long a hop waits on the network at most before it asks its control
// again; Wake ends the wait at once.
constexpr int kPollMs = 100;
// libcurl's clock and ours may differ by a little when its time limit passes.
constexpr std::chrono::milliseconds kClockSlack{100};

std::string sizeLimitPassed(std::uint64_t cap) {
  return fmt::format("size limit passed: the answer is larger than {}", SizeText(cap));
}

std::string durationText(std::chrono::milliseconds d) {
  if (d.count() % 1000 == 0) return fmt::format("{} s", d.count() / 1000);
  return fmt::format("{} ms", d.count());
}

size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  long status = 0;
  curl_easy_getinfo(t->handle, CURLINFO_RESPONSE_CODE, &status);
  const bool ok = status == 200;
  const bool streamed = ok && t->okSink != nullptr;
  const bool pulled = ok && t->pulled;
  const std::uint64_t cap = ok ? t->okCap : t->otherCap;

  if (pulled && t->pending.size() >= kPendingMax) {
    t->paused = true;
    return CURL_WRITEFUNC_PAUSE;
  }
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
      if (!streamed && !pulled) {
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
    } else if (pulled) {
      t->pending.append(data, n);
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

}  // namespace

// Everything that is the same for every request is set once here; what a
// request sets is set again by every request (see Start).
Hop::Hop(const HttpLimits& limits) : limits_(limits) {
  curlGlobalInit();
  handle_ = curl_easy_init();
  multi_ = curl_multi_init();
  if (handle_ == nullptr || multi_ == nullptr) return;
  // The service gets the tenant and nothing else of ours: libcurl's default
  // form content type and its 100-continue handshake are switched off.
  for (const char* line : {"X-Tenant-Id: local", "Content-Type:", "Expect:"}) {
    curl_slist* next = curl_slist_append(headers_, line);
    if (next == nullptr) {
      curl_easy_cleanup(std::exchange(handle_, nullptr));
      return;
    }
    headers_ = next;
  }
  CURL* h = handle_;
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText_);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  // The path goes out exactly as the caller escaped it.
  curl_easy_setopt(h, CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  // Redirects are looked at one by one by the exchange, never followed blindly.
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers_);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits_.connect.count()));
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &onBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer_);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &onHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer_);
  curl_easy_setopt(h, CURLOPT_PREREQFUNCTION, &onConnected);
  curl_easy_setopt(h, CURLOPT_PREREQDATA, &transfer_);
}

Hop::~Hop() {
  Finish();
  if (handle_ != nullptr) curl_easy_cleanup(handle_);
  if (multi_ != nullptr) curl_multi_cleanup(multi_);
  curl_slist_free_all(headers_);
}

void Hop::Start(const std::string& url, bool post, std::string_view body, const RequestShape& how,
                Clock::time_point deadline) {
  CURL* h = handle_;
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
  held_ = how.Held();
  deadline_ = deadline;
  if (held_) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<std::chrono::milliseconds::rep>(left.count(), 1)));
  } else {
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, 0L);
  }
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(held_ ? limits_.heldFloor : limits_.streamFloor));
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits_.stall.count()));
  transfer_ = Transfer{};
  transfer_.handle = h;
  transfer_.okSink = how.sink;
  transfer_.pulled = how.reader != nullptr;
  transfer_.okCap = held_ ? limits_.heldAnswer : limits_.streamedAnswer;
  transfer_.otherCap = limits_.heldAnswer;
  transfer_.shown = limits_.errorBodyShown;
  errorText_[0] = '\0';
  control_ = how.control;
  done_ = false;
  result_ = CURLE_OK;
  stopped_.reset();
  handed_.clear();
  added_ = curl_multi_add_handle(multi_, h) == CURLM_OK;
  if (!added_) {
    done_ = true;
    result_ = CURLE_FAILED_INIT;
  }
}

std::optional<std::string> Hop::Drive(bool untilBody) {
  while (!done_) {
    if (untilBody && !transfer_.pending.empty()) return std::nullopt;
    if (control_ != nullptr && control_->stopReason) {
      if (auto reason = control_->stopReason()) {
        stopped_ = std::move(reason);
        done_ = true;
        break;
      }
    }
    int running = 0;
    if (CURLMcode mc = curl_multi_perform(multi_, &running); mc != CURLM_OK) {
      transfer_.failure = curl_multi_strerror(mc);
      done_ = true;
      break;
    }
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
      if (message->msg == CURLMSG_DONE && message->easy_handle == handle_) {
        done_ = true;
        result_ = message->data.result;
      }
    }
    if (done_ || (untilBody && !transfer_.pending.empty())) break;
    curl_multi_poll(multi_, nullptr, 0, kPollMs, nullptr);
  }
  return done_ ? Failure() : std::nullopt;
}

std::optional<std::string_view> Hop::Pull() {
  handed_.clear();
  if (transfer_.pending.empty() && !done_ && Drive(true)) return std::nullopt;
  if (!transfer_.pending.empty()) {
    handed_.swap(transfer_.pending);
    if (transfer_.paused) {
      // The piece libcurl held back comes now, into the emptied pending.
      transfer_.paused = false;
      curl_easy_pause(handle_, CURLPAUSE_CONT);
    }
    return std::string_view(handed_);
  }
  if (Failure()) return std::nullopt;
  return std::string_view();
}

void Hop::Finish() {
  if (!added_) return;
  // A hop cut off before its end closes its connection: the rest of the
  // answer would otherwise arrive as the start of the next one.
  curl_multi_remove_handle(multi_, handle_);
  added_ = false;
  done_ = true;
}

void Hop::Wake() {
  if (multi_ != nullptr) curl_multi_wakeup(multi_);
}

long Hop::Status() const {
  long status = 0;
  curl_easy_getinfo(handle_, CURLINFO_RESPONSE_CODE, &status);
  return status;
}

std::optional<std::string> Hop::RedirectTarget() const {
  char* location = nullptr;
  if (curl_easy_getinfo(handle_, CURLINFO_REDIRECT_URL, &location) != CURLE_OK || location == nullptr) {
    return std::nullopt;
  }
  return std::string(location);
}

std::optional<std::string> Hop::Failure() {
  if (stopped_) return stopped_;
  if (transfer_.failure) return transfer_.failure;
  if (result_ == CURLE_OK) return std::nullopt;
  if (result_ == CURLE_OPERATION_TIMEDOUT) {
    std::string passed;
    // The connect limit is the one that passed unless the whole answer's
    // limit is the shorter one.
    if (!transfer_.connected && !(held_ && limits_.answerTime < limits_.connect)) {
      passed = fmt::format("connect time limit passed: no connection within {}", durationText(limits_.connect));
    } else if (held_ && Clock::now() + kClockSlack >= deadline_) {
      passed = fmt::format("time limit passed: no complete answer within {}", durationText(limits_.answerTime));
    } else {
      const std::uint64_t floor = held_ ? limits_.heldFloor : limits_.streamFloor;
      passed = fmt::format("stall limit passed: less than {} a second for {}",
                           floor == 1 ? std::string("one byte") : SizeText(floor), durationText(limits_.stall));
    }
    if (control_ != nullptr) control_->timeLimitPassed = passed;
    return passed;
  }
  return std::string(errorText_[0] != '\0' ? errorText_ : curl_easy_strerror(result_));
}

}  // namespace tuning::detail
