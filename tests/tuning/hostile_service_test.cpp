// The HTTP client against services that misbehave: answers without end or
// beyond the size caps, silence after a connect, connects that never finish,
// and redirects elsewhere. Each case asserts what the caller gets, and that
// the same connection then still serves a normal request.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

#include "support/http_service.h"
#include "support/raw_listener.h"
#include "tuning/service_client.h"

namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using test_support::RawListener;
using StandIn = test_support::StandInService;

constexpr std::uint64_t kHeld = 64 * 1024;
constexpr std::uint64_t kStreamed = 256 * 1024;

// Short limits, so that a case waits a second rather than a minute.
tuning::HttpLimits ShortLimits() {
  tuning::HttpLimits limits;
  limits.connect = 500ms;
  limits.answerTime = 5s;
  limits.stall = 1s;
  limits.heldAnswer = kHeld;
  limits.streamedAnswer = kStreamed;
  return limits;
}

const std::string kBlock(16 * 1024, 'x');

// A chunked body without end, sent until the client goes away.
StandIn::Handler Endless(StandIn& s, int status) {
  return [&s, status](const httplib::Request&, httplib::Response& res) {
    res.status = status;
    res.set_chunked_content_provider("text/plain", [&s](size_t, httplib::DataSink& sink) {
      return !s.Stopping() && sink.write(kBlock.data(), kBlock.size());
    });
  };
}

// An answer that announces a length and sends `sent` bytes of it, then waits
// (with sent below the length) until the stand-in stops.
StandIn::Handler Announced(StandIn& s, std::uint64_t length, std::uint64_t sent) {
  return [&s, length, sent](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(length, "text/plain", [&s, sent](size_t offset, size_t, httplib::DataSink& sink) {
      if (offset >= sent) {
        s.WaitForStop();
        return false;
      }
      return sink.write(kBlock.data(), std::min<std::uint64_t>(kBlock.size(), sent - offset));
    });
  };
}

StandIn::Handler Plain(int status, std::string body) {
  return [status, body](const httplib::Request&, httplib::Response& res) {
    res.status = status;
    res.set_content(body, "text/plain");
  };
}

std::string Api(const std::string& name) { return "/api/v2/" + name; }

TEST(AnswerSize, CapsHoldEveryAnswerAndTheConnectionGoesOn) {
  StandIn s{{200, "ok"}};  // any other path: the connection still serves
  s.Handle(Api("endless"), Endless(s, 200));
  s.Handle(Api("endless-500"), Endless(s, 500));
  s.Handle(Api("announced-huge"), Announced(s, std::uint64_t{100} << 30, std::uint64_t{100} << 30));
  s.Handle(Api("held-exact"), Plain(200, std::string(kHeld, 'h')));
  s.Handle(Api("held-over"), Plain(200, std::string(kHeld + 1, 'h')));
  s.Handle(Api("streamed-exact"), Plain(200, std::string(kStreamed, 's')));
  std::string failure(10000, 'e');
  failure.replace(4094, 3, "\xE2\x82\xAC");  // a three-byte character across the cut
  s.Handle(Api("big-500"), Plain(500, failure));

  const std::string heldCap = "size limit passed: the answer is larger than 64 KiB";
  const std::string streamedCap = "size limit passed: the answer is larger than 256 KiB";
  struct Case {
    std::string uri;
    bool streamed;
    std::string error;  // after "Get "<url>": "; empty: success
    std::uint64_t length;
  };
  const Case cases[] = {
      {"endless", false, heldCap, 0},
      {"endless", true, streamedCap, 0},
      // A failed answer never goes to the sink and is held to the smaller cap.
      {"endless-500", false, heldCap, 0},
      {"endless-500", true, heldCap, 0},
      {"announced-huge", false, heldCap, 0},
      {"announced-huge", true, streamedCap, 0},
      {"held-exact", false, "", kHeld},
      {"held-over", false, heldCap, 0},
      {"streamed-exact", true, "", kStreamed},
  };

  auto adapter = tuning::NewServiceClient(s.Host(), ShortLimits());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.uri + (c.streamed ? " streamed" : " held"));
    std::uint64_t taken = 0;
    errors::Status status;
    if (c.streamed) {
      status = adapter->SendRequestTo(c.uri, "", [&](std::string_view piece) {
        taken += piece.size();
        return true;
      });
    } else {
      auto got = adapter->SendRequest(c.uri, "");
      if (got) taken = got->size();
      status = got ? errors::Status{} : errors::Fail(got.error());
    }
    if (c.error.empty()) {
      ASSERT_TRUE(status) << status.error().Plain();
      EXPECT_EQ(taken, c.length);
    } else {
      ASSERT_FALSE(status);
      EXPECT_EQ(status.error().Plain(), "Get \"" + s.Url(Api(c.uri)) + "\": " + c.error);
      EXPECT_LE(taken, c.streamed && c.uri != "endless-500" ? kStreamed : 0);
      if (c.uri.starts_with("announced")) {
        EXPECT_EQ(taken, 0u) << "nothing of an answer announced too large";
      }
    }
    auto next = adapter->SendRequest("ok", "");
    ASSERT_TRUE(next) << next.error().Plain();
    EXPECT_EQ(*next, "ok");
  }

  // The message of a failed answer shows its first 4 KiB, without half a
  // character, and says how much was left out.
  auto got = adapter->SendRequest("big-500", "");
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().Plain(), "request " + s.Url(Api("big-500")) + " return non ok response code: 500, body: " +
                                     failure.substr(0, 4094) + "... [5906 more bytes cut]");
}

// A service that drips: a byte now and then, or enough bytes at a steady
// pace. An answer held in memory must be whole within its time (and a silent
// one fails sooner); the logs, which may be large, only have to keep coming at
// the floor rate.
StandIn::Handler Drip(StandIn& s, size_t bytes, std::chrono::milliseconds pause, size_t total) {
  return [&s, bytes, pause, total](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("text/plain", [&s, bytes, pause, total](size_t offset, httplib::DataSink& sink) {
      if (offset >= total || s.Stopping()) {
        sink.done();
        return true;
      }
      std::this_thread::sleep_for(pause);
      const std::string piece(bytes, 'd');
      return sink.write(piece.data(), piece.size());
    });
  };
}

TEST(TimeLimits, HeldAnswersEndWithinTheirTimeAndStreamedOnesKeepTheirPace) {
  StandIn s;
  // Head and ten bytes of a thousand, then silence.
  s.Handle(Api("silent-after-head"), Announced(s, 1000, 10));
  // A byte every 300 ms, for a minute: well under a byte a second's pace,
  // long past any time limit.
  s.Handle(Api("drip"), Drip(s, 1, 300ms, 200));
  // A short answer that comes in time, a byte every 100 ms.
  s.Handle(Api("short-drip"), Drip(s, 1, 100ms, 5));
  // 4 KiB every 100 ms for 3 s: a steady 40 KiB a second, longer than a held
  // answer may take.
  s.Handle(Api("steady"), Drip(s, 4096, 100ms, 30 * 4096));
  RawListener silent;  // accepts and never says a word
  silent.Serve([&silent](int) {
    while (!silent.Stopping()) std::this_thread::sleep_for(5ms);
  });
  RawListener full;  // takes no connection at all
  full.FillBacklog();

  const std::string held = "time limit passed: no complete answer within 1500 ms";
  const std::string silence = "stall limit passed: less than one byte a second for 1 s";
  const std::string stall = "stall limit passed: less than 1 KiB a second for 2 s";
  struct Case {
    std::string host;
    std::string uri;
    std::string body;
    bool streamed;
    std::chrono::seconds stall;
    std::chrono::milliseconds answerTime;
    std::string error;  // after "Get|Post "<url>": "; empty: success
    size_t length;
  };
  const Case cases[] = {
      {silent.Host(), "tuning", "", false, 10s, 1500ms, held, 0},
      {silent.Host(), "tuning", "{\"decisions\":[]}", false, 1s, 20s, silence, 0},
      {s.Host(), "silent-after-head", "", false, 10s, 1500ms, held, 0},
      {s.Host(), "drip", "", false, 10s, 1500ms, held, 0},
      {s.Host(), "short-drip", "", false, 10s, 1500ms, "", 5},
      {full.Host(), "statistics", "", false, 10s, 1500ms, "connect time limit passed: no connection within 500 ms", 0},
      {s.Host(), "silent-after-head", "", true, 2s, 1500ms, stall, 0},
      {s.Host(), "drip", "", true, 2s, 1500ms, stall, 0},
      {s.Host(), "steady", "", true, 2s, 1500ms, "", 30 * 4096},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host + " " + c.uri + " " + c.body + (c.streamed ? " streamed" : " held"));
    tuning::HttpLimits limits = ShortLimits();
    limits.answerTime = c.answerTime;
    limits.stall = c.stall;
    limits.streamedAnswer = 1 << 20;
    auto adapter = tuning::NewServiceClient(c.host, limits);
    size_t length = 0;
    errors::Status status;
    if (c.streamed) {
      status = adapter->SendRequestTo(c.uri, c.body, [&](std::string_view piece) {
        length += piece.size();
        return true;
      });
    } else {
      auto got = adapter->SendRequest(c.uri, c.body);
      if (got) length = got->size();
      status = got ? errors::Status{} : errors::Fail(got.error());
    }
    if (c.error.empty()) {
      ASSERT_TRUE(status) << status.error().Plain();
      EXPECT_EQ(length, c.length);
      continue;
    }
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().Plain(),
              (c.body.empty() ? "Get" : "Post") + std::string(" \"http://") + c.host + Api(c.uri) + "\": " + c.error);
  }
}

TEST(AnswerHeaders, EndlessHeaderLinesFailTheRequest) {
  RawListener endless;
  endless.Serve([&endless](int fd) {
    const std::string line = "X-Filler: " + std::string(1000, 'f') + "\r\n";
    std::string head = "HTTP/1.1 200 OK\r\n";
    ::send(fd, head.data(), head.size(), MSG_NOSIGNAL);
    while (!endless.Stopping() && ::send(fd, line.data(), line.size(), MSG_NOSIGNAL) > 0) {
    }
  });
  auto got = tuning::NewServiceClient(endless.Host(), ShortLimits())->SendRequest("statistics", "");
  ASSERT_FALSE(got);
  EXPECT_THAT(got.error().Plain(), StartsWith("Get \"http://" + endless.Host() + "/api/v2/statistics\": "));
}

// Redirects are followed only on the service itself; a decision save sent
// elsewhere would hand the operator's decisions to whoever listens there.
TEST(Redirects, FollowedOnlyToTheSameSchemeHostAndPort) {
  StandIn service;
  StandIn elsewhere;
  auto redirect = [](int status, std::string location) {
    return [status, location](const httplib::Request&, httplib::Response& res) {
      res.status = status;
      res.set_header("Location", location);
    };
  };
  const std::string self = "127.0.0.1:" + std::to_string(service.Port());
  service.Handle(Api("other-port"), redirect(307, elsewhere.Url(Api("tuning"))));
  service.Handle(Api("other-name"), redirect(307, "http://localhost:" + std::to_string(service.Port()) + "/x"));
  service.Handle(Api("other-scheme"), redirect(308, "https://" + self + "/x"));
  service.Handle(Api("relative-307"), redirect(307, "here"));
  service.Handle(Api("absolute-308"), redirect(308, service.Url(Api("here"))));
  service.Handle(Api("see-other"), redirect(303, "/api/v2/here"));
  service.Handle(Api("loop"), redirect(302, "/api/v2/loop"));

  const std::string refused = " refused: only the same scheme, host and port are followed";
  struct Case {
    std::string uri;
    std::string body;
    std::string error;  // after "Post|Get "<url>": "; empty: ends at /api/v2/here
    std::string method; // of the request that reached /api/v2/here
  };
  const Case cases[] = {
      {"other-port", "{\"d\":1}", "redirect to http://127.0.0.1:" + std::to_string(elsewhere.Port()) + refused, ""},
      {"other-port", "", "redirect to http://127.0.0.1:" + std::to_string(elsewhere.Port()) + refused, ""},
      {"other-name", "{\"d\":1}", "redirect to http://localhost:" + std::to_string(service.Port()) + refused, ""},
      {"other-scheme", "{\"d\":1}", "redirect to https://" + self + refused, ""},
      {"relative-307", "{\"d\":1}", "", "POST"},
      {"absolute-308", "{\"d\":1}", "", "POST"},
      {"see-other", "{\"d\":1}", "", "GET"},
      {"loop", "", "stopped after 10 redirects", ""},
  };
  auto adapter = tuning::NewServiceClient(service.Host(), ShortLimits());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.uri + " " + c.body);
    size_t before = service.Requests().size();
    auto got = adapter->SendRequest(c.uri, c.body);
    auto seen = service.Requests();
    if (!c.error.empty()) {
      ASSERT_FALSE(got);
      std::string at = c.uri == "loop" ? service.Url(Api("loop")) : service.Url(Api(c.uri));
      EXPECT_EQ(got.error().Plain(), (c.body.empty() ? "Get \"" : "Post \"") + at + "\": " + c.error);
      if (c.uri == "loop") {
        EXPECT_EQ(seen.size() - before, 11u);
      }
      continue;
    }
    ASSERT_TRUE(got) << got.error().Plain();
    ASSERT_EQ(seen.size() - before, 2u);
    EXPECT_EQ(seen.back().target, Api("here"));
    EXPECT_EQ(seen.back().method, c.method);
    EXPECT_EQ(seen.back().body, c.method == "POST" ? c.body : "");
    EXPECT_EQ(seen.back().headers.count("Content-Type"), 0u);
  }
  EXPECT_TRUE(elsewhere.Requests().empty());
}

// One handle serves every request of a connection, over one open
// connection, and each request goes out as a brand-new client would send it.
TEST(Reuse, OneConnectionCarriesEveryRequestUnchanged) {
  StandIn s;
  const std::string big(3 << 20, 'b');
  struct Call {
    std::string uri;
    std::string body;
  };
  const Call calls[] = {{"a", ""}, {"b", "{\"x\":1}"}, {"c", ""}, {"d", big}, {"e", ""}, {"f", "z"}};

  auto reused = tuning::NewServiceClient(s.Host(), ShortLimits());
  for (const auto& c : calls) ASSERT_TRUE(reused->SendRequest(c.uri, c.body));
  for (const auto& c : calls) {
    ASSERT_TRUE(tuning::NewServiceClient(s.Host(), ShortLimits())->SendRequest(c.uri, c.body));
  }

  auto seen = s.Requests();
  ASSERT_EQ(seen.size(), 2 * std::size(calls));
  auto withoutPeer = [](httplib::Headers headers) {
    for (const char* name : {"REMOTE_ADDR", "REMOTE_PORT", "LOCAL_ADDR", "LOCAL_PORT"}) headers.erase(name);
    return headers;
  };
  for (size_t i = 0; i < std::size(calls); ++i) {
    const auto& again = seen[i];
    const auto& fresh = seen[i + std::size(calls)];
    SCOPED_TRACE(again.target);
    EXPECT_EQ(again.remotePort, seen[0].remotePort) << "a new connection was opened";
    EXPECT_EQ(again.method, calls[i].body.empty() ? "GET" : "POST");
    EXPECT_EQ(again.target, Api(calls[i].uri));
    EXPECT_TRUE(again.body == calls[i].body);
    EXPECT_EQ(withoutPeer(again.headers), withoutPeer(fresh.headers));
    EXPECT_EQ(again.headers.count("Content-Type"), 0u);
    EXPECT_EQ(again.headers.count("Expect"), 0u);
    EXPECT_EQ(again.headers.count("Content-Length"), calls[i].body.empty() ? 0u : 1u);
  }
}

}  // namespace

// A kept-alive connection that the service (or a forwarding in between)
// closes just as the next request goes out brings no answer at all: the
// request is asked again on a fresh connection, and the caller never sees it.
TEST(KeptConnections, AGetIsAskedAgainWhenAReusedConnectionBringsNothing) {
  RawListener service;
  std::atomic<int> connections{0};
  service.Serve([&](int fd) {
    const int n = ++connections;
    // The first connection answers one request and then takes the next one
    // without a word; every later one answers everything.
    for (int answered = 0; !service.Stopping();) {
      std::string request;
      char buffer[4096];
      while (request.find("\r\n\r\n") == std::string::npos) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0) {
          if (service.Stopping()) return;
          continue;
        }
        ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) return;
        request.append(buffer, static_cast<size_t>(got));
      }
      if (n == 1 && answered == 1) return;
      const std::string body = "answer " + std::to_string(n);
      const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
      ::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
      ++answered;
    }
  });
  auto client = tuning::NewServiceClient(service.Host(), ShortLimits());
  auto first = client->SendRequest("statistics", "");
  ASSERT_TRUE(first) << first.error().Plain();
  EXPECT_EQ(*first, "answer 1");
  auto second = client->SendRequest("statistics", "");
  ASSERT_TRUE(second) << second.error().Plain();
  EXPECT_EQ(*second, "answer 2");
}
