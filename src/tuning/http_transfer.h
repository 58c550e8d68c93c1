// One hop of an HTTP exchange on libcurl's multi interface: a request sent,
// its answer taken as the exchange wants it (held, handed to a sink, or
// pulled piece by piece), the limits watched and a stop honoured. The multi
// interface lets the caller pull an answer at its own pace and lets another
// thread wake a request that waits on the network.
#pragma once

#include <curl/curl.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tuning/http_exchange.h"

namespace tuning::detail {

// The final response's status line and headers; a redirect or an interim
// answer starts a fresh record.
struct ResponseHead {
  std::string proto;
  std::string statusText;
  std::vector<std::string> headers;
  size_t kept = 0;
  size_t dropped = 0;
};

// What one hop reads. The callbacks stop the hop by returning a short count
// after saying why in `failure`.
struct Transfer {
  CURL* handle = nullptr;
  const BodySink* okSink = nullptr;
  bool pulled = false;  // a status-200 body waits in `pending` to be pulled
  std::uint64_t okCap = 0;
  std::uint64_t otherCap = 0;
  std::uint64_t shown = 0;

  ResponseHead head;
  std::string body;     // a held status-200 body, or the kept part of another
  std::string pending;  // pulled body not handed out yet
  bool paused = false;  // libcurl holds back a piece until pending is taken
  std::uint64_t received = 0;
  bool looked = false;     // the announced length has been checked
  bool connected = false;  // a connection was made or reused
  std::optional<std::string> failure;
};

class Hop {
 public:
  using Clock = std::chrono::steady_clock;

  explicit Hop(const HttpLimits& limits);
  ~Hop();
  Hop(const Hop&) = delete;
  Hop& operator=(const Hop&) = delete;

  bool Ready() const { return handle_ != nullptr && multi_ != nullptr; }

  // Sends one request. A held answer must end by deadline.
  void Start(const std::string& url, bool post, std::string_view body, const RequestShape& how,
             Clock::time_point deadline);
  // Runs the hop until it is done; with untilBody, stops as soon as a pulled
  // body has a piece waiting. The reason it failed, or nothing.
  std::optional<std::string> Drive(bool untilBody);
  // The next pulled piece, valid until the next call: empty at the end,
  // nothing when the hop failed (Drive's reason then says why).
  std::optional<std::string_view> Pull();
  // Ends the hop, cutting off what has not arrived yet.
  void Finish();
  void Wake();

  // Why the hop failed, once it is done; nothing when it did not.
  std::optional<std::string> Failure();

  long Status() const;
  // The Location of a redirect, when it has one.
  std::optional<std::string> RedirectTarget() const;
  Transfer& Current() { return transfer_; }

 private:
  const HttpLimits& limits_;
  CURL* handle_ = nullptr;
  CURLM* multi_ = nullptr;
  curl_slist* headers_ = nullptr;
  char errorText_[CURL_ERROR_SIZE] = {0};
  Transfer transfer_;
  model::RequestControl* control_ = nullptr;
  bool held_ = true;
  Clock::time_point deadline_{};
  bool added_ = false;
  bool done_ = false;
  CURLcode result_ = CURLE_OK;
  std::optional<std::string> stopped_;  // the control's reason, once it cut the hop short
  std::string handed_;                  // the piece Pull handed out last
};

}  // namespace tuning::detail
