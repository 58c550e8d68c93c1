// Answers read as they arrive, requests a fetch gives up on, and the
// requesters of a concurrent fetch, against live stand-in services.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/http_service.h"
#include "support/log_capture.h"
#include "tuning/service_client.h"

namespace {

using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;
using StandIn = test_support::StandInService;

std::string ApiPath(const std::string& name) { return "/api/v2/" + name; }

tuning::HttpLimits QuickLimits() {
  tuning::HttpLimits limits;
  limits.connect = 500ms;
  limits.answerTime = 3s;
  limits.stall = 1s;
  return limits;
}

// Holds the answer until the service is stopping, so the client has to give up by itself. The
// handler keeps a reference to s and must not outlive it.
StandIn::Handler Hang(StandIn& s) {
  return [&s](const httplib::Request&, httplib::Response& res) {
    s.WaitForStop();
    res.set_content("late", "text/plain");
  };
}

// Everything a reader pulled, piece by piece.
struct Pulled {
  std::vector<std::string> pieces;
  std::optional<std::string> failure;
  std::string Whole() const {
    std::string out;
    for (const auto& p : pieces) out += p;
    return out;
  }
};

// Returns a reader that pulls until an empty piece, a failure or at least most bytes. The count is
// checked before each pull, so the last piece may carry the total past most. It writes through a
// reference, so into must outlive the request.
std::function<void(model::AnswerSource&)> PullAll(Pulled& into, size_t most = SIZE_MAX) {
  return [&into, most](model::AnswerSource& source) {
    size_t taken = 0;
    while (taken < most) {
      auto piece = source.Next();
      if (!piece) {
        into.failure = piece.error().Plain();
        return;
      }
      // An empty piece marks the end of the body; failure stays unset, as it does when the reader
      // stops by its own count.
      if (piece->empty()) return;
      taken += piece->size();
      into.pieces.emplace_back(*piece);
    }
  };
}

TEST(ReadingAnswers, TheBodyArrivesInPiecesAndWhatIsLeftUnreadIsNotReceived) {
  StandIn s{{200, "ok"}};  // any other path
  const std::string big(4 << 20, 'b');
  s.Handle(ApiPath("big"), [&big](const httplib::Request&, httplib::Response& res) { res.set_content(big, "text/plain"); });
  s.Handle(ApiPath("missing"), [](const httplib::Request&, httplib::Response& res) {
    res.status = 404;
    res.set_content("no such asset", "text/plain");
  });
  auto adapter = tuning::NewServiceClient(s.Host(), QuickLimits());

  Pulled all;
  ASSERT_TRUE(adapter->SendRequestReading("big", "", nullptr, PullAll(all)));
  EXPECT_TRUE(all.Whole() == big);
  EXPECT_GT(all.pieces.size(), 1u);
  for (const auto& p : all.pieces) EXPECT_LE(p.size(), 1u << 20) << "a piece held far more than was pulled";

  // A reader that stops early: the request is still a success, and the
  // connection is dropped rather than read to its end.
  Pulled some;
  // With pieces of at most 1 MiB, the reader holds at most 99,999 + 1,048,576 = 1,148,575 bytes
  // when it stops, well short of the 4,194,304 in the body.
  ASSERT_TRUE(adapter->SendRequestReading("big", "", nullptr, PullAll(some, 100000)));
  EXPECT_LT(some.Whole().size(), big.size());

  // A failed answer never reaches the reader.
  Pulled none;
  auto failed = adapter->SendRequestReading("missing", "", nullptr, PullAll(none));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().Plain(),
            "request " + s.Url(ApiPath("missing")) + " return non ok response code: 404, body: no such asset");
  EXPECT_TRUE(none.pieces.empty());

  // The same client must still work after a dropped connection and a 404: bytes left over from the
  // big answer would show up here as a wrong reply.
  auto after = adapter->SendRequest("ok", "");
  ASSERT_TRUE(after) << after.error().Plain();
  EXPECT_EQ(*after, "ok");
}

TEST(ReadingAnswers, ALimitPassedWhileReadingFailsTheRequestAndIsToldToTheControl) {
  StandIn s;
  s.Handle(ApiPath("drip"), [&s](const httplib::Request&, httplib::Response& res) {
    // One byte every 200 ms keeps the gaps below the 1 s stall limit, so the limit on the whole
    // answer is the one that passes. Returning false once the service is stopping ends the answer.
    res.set_chunked_content_provider("text/plain", [&s](size_t, httplib::DataSink& sink) {
      std::this_thread::sleep_for(200ms);
      return !s.Stopping() && sink.write("d", 1);
    });
  });
  tuning::HttpLimits limits = QuickLimits();
  limits.answerTime = 1s;
  auto adapter = tuning::NewServiceClient(s.Host(), limits);
  Pulled got;
  model::RequestControl control;
  auto sent = adapter->SendRequestReading("drip", "", &control, PullAll(got));
  ASSERT_FALSE(sent);
  const std::string reason = "time limit passed: no complete answer within 1 s";
  EXPECT_EQ(sent.error().Plain(), "Get \"" + s.Url(ApiPath("drip")) + "\": " + reason);
  // The reader and the caller see the same error text, while the control gets the bare reason
  // without the request in front.
  EXPECT_EQ(got.failure, sent.error().Plain());
  EXPECT_FALSE(got.pieces.empty());
  EXPECT_EQ(control.timeLimitPassed, reason);
}

// A fetch gives up on a request: before it is sent, nothing is sent and the
// log does not say it was; while it waits, it is woken at once.
TEST(ReadingAnswers, AControlCutsTheRequestShortBeforeOrWhileItWaits) {
  StandIn s;
  s.Handle(ApiPath("hang"), Hang(s));
  tuning::HttpLimits limits = QuickLimits();
  // Well above the 30 s checked at the end, so a request that is not woken fails the test instead
  // of passing late.
  limits.answerTime = 60s;
  auto adapter = tuning::NewServiceClient(s.Host(), limits);
  test_support::LogCapture log;

  std::atomic<bool> stop{true};
  model::RequestControl control;
  control.stopReason = [&stop]() -> std::optional<std::string> {
    if (stop) return "the fetch gave up";
    return std::nullopt;
  };
  Pulled nothing;
  auto early = adapter->SendRequestReading("hang", "", &control, PullAll(nothing));
  ASSERT_FALSE(early);
  EXPECT_EQ(early.error().Plain(), "Get \"" + s.Url(ApiPath("hang")) + "\": the fetch gave up");
  EXPECT_TRUE(s.Requests().empty());
  EXPECT_THAT(log.Text(), Not(HasSubstr("sending")));

  stop = false;
  auto requester = adapter->NewRequester();
  std::thread stopper([&] {
    while (s.Requests().empty()) std::this_thread::sleep_for(5ms);
    // The flag goes up before the wake-up, so the woken request finds a reason to stop when it
    // asks. The loop above waits until the service has seen the request, so the interrupt meets it
    // in flight.
    stop = true;
    requester->Interrupt();
  });
  const auto began = std::chrono::steady_clock::now();
  auto cut = requester->SendRequestReading("hang", "", &control, PullAll(nothing));
  // Joined before the assertions: a failing ASSERT returns from the test, and destroying a thread
  // that is still joinable terminates the program.
  stopper.join();
  ASSERT_FALSE(cut);
  EXPECT_EQ(cut.error().Plain(), "Get \"" + s.Url(ApiPath("hang")) + "\": the fetch gave up");
  EXPECT_FALSE(control.timeLimitPassed);
  EXPECT_LT(std::chrono::steady_clock::now() - began, 30s) << "the request waited for its time limit";
}

// Each requester has a connection of its own, so the requests of a fetch go
// out at once; a requester that ends leaves its connection to the next.
TEST(Requesters, RequestAtOnceAndHandTheirConnectionsOn) {
  StandIn s;
  std::atomic<int> inside{0};
  std::atomic<int> most{0};
  s.Handle(ApiPath("slow"), [&](const httplib::Request&, httplib::Response& res) {
    const int now = ++inside;
    int seen = most.load();
    // Raises most to now without losing a higher value from another thread. With now 3 and seen 2
    // it stores 3; if another handler stored 4 first, the exchange reloads seen as 4 and the loop
    // ends.
    while (now > seen && !most.compare_exchange_weak(seen, now)) {
    }
    std::this_thread::sleep_for(200ms);
    --inside;
    res.set_content("slow", "text/plain");
  });
  auto adapter = tuning::NewServiceClient(s.Host(), QuickLimits());

  constexpr int kRequesters = 4;
  std::vector<std::unique_ptr<model::TuningRequests>> requesters;
  for (int i = 0; i < kRequesters; ++i) requesters.push_back(adapter->NewRequester());
  std::vector<std::thread> threads;
  std::atomic<int> succeeded{0};
  for (auto& r : requesters) {
    threads.emplace_back([&r, &succeeded] {
      auto got = r->SendRequest("slow", "");
      if (got && *got == "slow") ++succeeded;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(succeeded, kRequesters);
  EXPECT_GT(most.load(), 1) << "the requests went out one after another";

  requesters.clear();
  std::vector<int> ports;
  // remotePort is the client's end, so an equal port means a reused connection. The ports are
  // copied before the next request, whose own port would otherwise be in the list and make the
  // check pass regardless.
  for (const auto& seen : s.Requests()) ports.push_back(seen.remotePort);
  auto again = adapter->NewRequester();
  ASSERT_TRUE(again->SendRequest("ok", ""));
  EXPECT_THAT(ports, Contains(s.Requests().back().remotePort)) << "a new connection was opened";
}

}  // namespace
