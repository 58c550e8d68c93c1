#include "tuning/http_exchange.h"

#include <optional>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "tuning/http_transfer.h"
#include "tuning/http_url.h"

namespace tuning::detail {

namespace {

std::string dumpOf(const ResponseHead& head, std::uint64_t bodyLength) {
  std::string dropped = head.dropped > 0 ? fmt::format("; ({} more header bytes)", head.dropped) : "";
  return fmt::format("{{Status: \"{}\", Proto: {}, Header: [{}{}], ContentLength: {}}}", head.statusText,
                     head.proto, fmt::join(head.headers, "; "), dropped, bodyLength);
}

bool isRedirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The body of a status-200 answer as the reader pulls it from the hop. The
// first failure is kept, so that the reader and the exchange report the same.
class PulledBody final : public model::AnswerSource {
 public:
  PulledBody(Hop& hop, bool post, const std::string& url) : hop_(hop), post_(post), url_(url) {}

  errors::Result<std::string_view> Next() override {
    if (failed_) return errors::Fail(*failed_);
    if (auto piece = hop_.Pull()) return *piece;
    failed_ = RequestFailed(post_, url_, hop_.Failure().value_or("the answer ended early"));
    return errors::Fail(*failed_);
  }
  const std::optional<errors::Error>& Failed() const { return failed_; }

 private:
  Hop& hop_;
  bool post_;
  const std::string& url_;
  std::optional<errors::Error> failed_;
};

}  // namespace

errors::Error RequestFailed(bool post, std::string_view url, std::string_view reason) {
  return errors::Error::Foreign(fmt::format("{} \"{}\": {}", post ? "Post" : "Get", url, reason));
}

std::string SizeText(std::uint64_t bytes) {
  constexpr std::uint64_t kKiB = 1024;
  for (auto [unit, name] : {std::pair{kKiB * kKiB * kKiB, "GiB"}, {kKiB * kKiB, "MiB"}, {kKiB, "KiB"}}) {
    if (bytes >= unit && bytes % unit == 0) return fmt::format("{} {}", bytes / unit, name);
  }
  return fmt::format("{} bytes", bytes);
}

struct HttpClient::Impl {
  explicit Impl(const HttpLimits& l) : limits(l), hop(limits) {}
  HttpLimits limits;
  Hop hop;
};

HttpClient::HttpClient(const HttpLimits& limits) : impl_(std::make_unique<Impl>(limits)) {}

HttpClient::~HttpClient() = default;

void HttpClient::Interrupt() { impl_->hop.Wake(); }

errors::Result<HttpAnswer> HttpClient::Exchange(const std::string& url, const RequestShape& how) {
  Hop& hop = impl_->hop;
  const HttpLimits& limits = impl_->limits;
  const bool asked = !how.body.empty();
  bool post = asked;
  std::string_view body = how.body;
  // The method word names the request as the caller made it, the URL the
  // place that failed (the last one of a redirect chain).
  std::string at = url;
  auto fail = [&](std::string_view reason) { return errors::Fail(RequestFailed(asked, at, reason)); };
  if (!hop.Ready()) return fail("cannot make an HTTP client");
  if (how.control != nullptr && how.control->stopReason) {
    if (auto reason = how.control->stopReason()) return fail(*reason);
  }
  const auto deadline = Hop::Clock::now() + limits.answerTime;

  for (int redirects = 0;; ++redirects) {
    hop.Start(at, post, body, how, deadline);
    if (auto failed = hop.Drive(how.reader != nullptr)) {
      hop.Finish();
      return fail(*failed);
    }

    HttpAnswer answer;
    answer.status = hop.Status();
    if (auto target = hop.RedirectTarget(); isRedirect(answer.status) && target) {
      hop.Finish();
      // Only the service itself may send a request elsewhere on it: a
      // redirect to any other scheme, host or port could hand the operator's
      // decisions to whoever listens there.
      if (!SameOrigin(at, *target)) {
        auto origin = OriginOf(*target);
        return fail(fmt::format("redirect to {} refused: only the same scheme, host and port are followed",
                                origin ? origin->Text() : std::string("an unreadable address")));
      }
      if (redirects == limits.redirects) return fail(fmt::format("stopped after {} redirects", redirects));
      // As a stock client does: 301, 302 and 303 turn a POST into a GET of
      // the new place, 307 and 308 repeat it with its body.
      if (answer.status != 307 && answer.status != 308) {
        post = false;
        body = {};
      }
      at = std::move(*target);
      continue;
    }

    if (how.reader != nullptr && answer.status == 200) {
      PulledBody pulled(hop, asked, at);
      (*how.reader)(pulled);
      hop.Finish();
      if (pulled.Failed()) return errors::Fail(*pulled.Failed());
    }
    hop.Finish();
    Transfer& done = hop.Current();
    answer.bodyLength = done.received;
    answer.body = std::move(done.body);
    answer.dump = dumpOf(done.head, answer.bodyLength);
    return answer;
  }
}

}  // namespace tuning::detail
