#include "tuning/service_client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdlib>

#include "support/log_capture.h"
#include "support/http_service.h"
#include "support/refusing_port.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using test_support::LogCapture;

// Gives an empty string for a missing header, the same as for one with an empty value, and a
// single value for a repeated one. Tests therefore use count() where absence or repetition
// matters.
std::string Header(const httplib::Headers& headers, const std::string& name) {
  auto it = headers.find(name);
  return it == headers.end() ? "" : it->second;
}

// Every test here talks to a stand-in service that answers "ok" by default.
class TuningService : public ::testing::Test {
 protected:
  using Reply = test_support::Reply;

  std::string Host() const { return service_.Host(); }
  std::string Url(const std::string& path) const { return "http://" + Host() + path; }
  // The path is the full one the service sees, with "/api/v2/" in front, unlike the short names
  // given to SendRequest. A path without a route gets the default reply.
  void Route(const std::string& path, Reply a) { service_.Answer(path, std::move(a)); }
  std::vector<test_support::SeenRequest> Seen() { return service_.Requests(); }

  test_support::StandInService service_{Reply{200, "ok", ""}};
};

TEST_F(TuningService, FramesMethodPathAndTenantHeader) {
  struct Case {
    std::string uri;
    std::string body;
    std::string method;
    std::string path;
  };
  // One leading slash is dropped before the prefix is joined: "/process-table" becomes
  // "/api/v2/process-table", while "//x" keeps its second slash as "/api/v2//x". Escapes and ".."
  // go out untouched, and the one case with a body is the one sent as POST.
  const Case cases[] = {
      {"/process-table", "", "GET", "/api/v2/process-table"},
      {"assets/a1/statistics", "", "GET", "/api/v2/assets/a1/statistics"},
      {"//x", "", "GET", "/api/v2//x"},
      {"", "", "GET", "/api/v2/"},
      {"assets/a%2Fb/../statistics", "", "GET", "/api/v2/assets/a%2Fb/../statistics"},
      {"/tuning-events", "b", "POST", "/api/v2/tuning-events"},
  };
  auto adapter = tuning::NewServiceClient(Host());
  for (const auto& c : cases) {
    auto got = adapter->SendRequest(c.uri, c.body);
    ASSERT_TRUE(got) << c.uri << ": " << got.error().Plain();
    EXPECT_EQ(*got, "ok");
  }
  auto seen = Seen();
  // Must stop here on a mismatch, since the loop below uses the index of a seen request to look up
  // its case.
  ASSERT_EQ(seen.size(), std::size(cases));
  for (size_t i = 0; i < seen.size(); ++i) {
    SCOPED_TRACE(cases[i].uri);
    EXPECT_EQ(seen[i].method, cases[i].method);
    EXPECT_EQ(seen[i].target, cases[i].path);
    EXPECT_EQ(seen[i].body, cases[i].body);
    EXPECT_EQ(seen[i].headers.count("X-Tenant-Id"), 1u);
    EXPECT_EQ(Header(seen[i].headers, "X-Tenant-Id"), "local");
    EXPECT_EQ(seen[i].headers.count("Content-Type"), 0u);
  }
}

TEST_F(TuningService, LargePostCarriesTheBodyAloneWithoutContentTypeOrExpect) {
  std::string body(2 * 1024 * 1024, 'x');
  // Varies the filler so that lost or reordered stretches can change the comparison. At i = 997
  // the remainder by 26 is 9, which writes 'j'.
  for (size_t i = 0; i < body.size(); i += 997) body[i] = static_cast<char>('a' + i % 26);
  // A body handled as a C string would be cut here, after 12,345 bytes.
  body[12345] = '\0';

  auto got = tuning::NewServiceClient(Host())->SendRequest("decisions", body);
  ASSERT_TRUE(got) << got.error().Plain();
  auto seen = Seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_TRUE(seen[0].body == body);
  EXPECT_EQ(seen[0].headers.count("Content-Type"), 0u);
  // Some HTTP clients add "Expect: 100-continue" to large posts and pause for an interim answer
  // before sending the body.
  EXPECT_EQ(seen[0].headers.count("Expect"), 0u);
  EXPECT_EQ(Header(seen[0].headers, "Content-Length"), std::to_string(body.size()));
}

TEST_F(TuningService, OnlyStatus200Succeeds) {
  Route("/api/v2/empty", {200, "", ""});
  // 201 is a success in HTTP terms, yet the client reports it as a failure with the body in the
  // text.
  Route("/api/v2/created", {201, "made it", ""});
  Route("/api/v2/missing", {404, "no such asset", ""});
  auto adapter = tuning::NewServiceClient(Host());

  auto empty = adapter->SendRequest("empty", "");
  ASSERT_TRUE(empty) << empty.error().Plain();
  EXPECT_EQ(*empty, "");

  auto created = adapter->SendRequest("/created", "{}");
  ASSERT_FALSE(created);
  EXPECT_EQ(created.error().Plain(),
            "request " + Url("/api/v2/created") + " return non ok response code: 201, body: made it");

  auto missing = adapter->SendRequest("missing", "");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Plain(),
            "request " + Url("/api/v2/missing") + " return non ok response code: 404, body: no such asset");

  // The body reaches the operator's terminal and the log: its control bytes
  // are written visibly, so it can neither drive the terminal nor add lines.
  Route("/api/v2/hostile", {500, "\x1b]0;owned\x07\x1b[31mred\nERROR: forged\xc2\x9b", ""});
  auto hostile = adapter->SendRequest("hostile", "");
  ASSERT_FALSE(hostile);
  EXPECT_EQ(hostile.error().Plain(), "request " + Url("/api/v2/hostile") +
                                         " return non ok response code: 500, body: "
                                         "\\x1b]0;owned\\x07\\x1b[31mred\\nERROR: forged\\u009b");
}

// A streamed answer reaches the sink whole and only when it succeeded; a
// failing answer keeps its body for the error text and feeds nothing; a sink
// that wants no more ends the request at once.
TEST_F(TuningService, StreamedAnswersFeedTheSinkOnlyOnSuccess) {
  std::string big(3 << 20, 'x');
  big[12345] = '\n';
  Route("/api/v2/big", {200, big, ""});
  Route("/api/v2/missing", {404, "no such asset", ""});
  auto adapter = tuning::NewServiceClient(Host());

  std::string got;
  size_t pieces = 0;
  // Returning true asks for more. The totals are captured by reference and carry over between
  // requests, so they are reset before the checks that depend on them.
  auto sink = [&](std::string_view piece) {
    got += piece;
    ++pieces;
    return true;
  };
  auto ok = adapter->SendRequestTo("/big", "", sink);
  ASSERT_TRUE(ok) << ok.error().Plain();
  EXPECT_EQ(got, big);
  EXPECT_GT(pieces, 1u);

  got.clear();
  auto missing = adapter->SendRequestTo("missing", "", sink);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Plain(),
            "request " + Url("/api/v2/missing") + " return non ok response code: 404, body: no such asset");
  EXPECT_EQ(got, "");

  pieces = 0;
  // The first piece makes pieces 1 and asks for more; the second makes it 2 and refuses. A count
  // still at 2 afterwards shows the sink was not called again.
  auto stopped = adapter->SendRequestTo("/big", "", [&](std::string_view) { return ++pieces < 2; });
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().Plain(), "Get \"" + Url("/api/v2/big") + "\": the answer was not taken");
  EXPECT_EQ(pieces, 2u);
  // A request ended by its sink must leave the client usable for the next one.
  auto again = adapter->SendRequestTo("/big", "", sink);
  EXPECT_TRUE(again) << again.error().Plain();
}

TEST_F(TuningService, LogsTheUrlBeforeAndTheStatusWithADumpAfter) {
  LogCapture log;
  ASSERT_TRUE(tuning::NewServiceClient(Host())->SendRequest("/assets/a1/statistics", ""));
  auto lines = log.Messages();
  ASSERT_EQ(lines.size(), 2u) << log.Text();
  EXPECT_EQ(lines[0], "sending " + Url("/api/v2/assets/a1/statistics"));
  EXPECT_THAT(lines[1], StartsWith("200 "));
  EXPECT_THAT(lines[1], HasSubstr("200 OK"));
  EXPECT_THAT(lines[1], HasSubstr("HTTP/1.1"));
  EXPECT_THAT(lines[1], HasSubstr("Content-Type: text/plain"));
  // Text() carries the level in front of the message, while the entries of Messages() checked
  // above start with the message itself.
  EXPECT_THAT(log.Text(), StartsWith("INFO: "));
}

TEST_F(TuningService, FollowsRedirectsLikeAStockClient) {
  // 302 turns the POST into a GET of the new place; 307 repeats it as is.
  Route("/api/v2/moved", {302, "", "/api/v2/here"});
  Route("/api/v2/kept", {307, "", "/api/v2/here"});
  auto adapter = tuning::NewServiceClient(Host());
  ASSERT_TRUE(adapter->SendRequest("moved", "payload"));
  ASSERT_TRUE(adapter->SendRequest("kept", "payload"));
  auto seen = Seen();
  // Each post is recorded twice, once at its old place and once at the new one, so the follow-ups
  // are at 1 and 3.
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[1].method, "GET");
  EXPECT_EQ(seen[1].target, "/api/v2/here");
  EXPECT_EQ(seen[1].body, "");
  EXPECT_EQ(seen[3].method, "POST");
  EXPECT_EQ(seen[3].target, "/api/v2/here");
  EXPECT_EQ(seen[3].body, "payload");
}

TEST_F(TuningService, AProxyFromTheEnvironmentIsNotUsedForThisMachine) {
  const char* before = std::getenv("http_proxy");
  // Copied at once, because the setenv call below may invalidate the pointer that getenv returned.
  std::string saved = before != nullptr ? before : "";
  // Nothing listens on port 1 here: a request sent through it would fail.
  ::setenv("http_proxy", "http://127.0.0.1:1", 1);
  auto got = tuning::NewServiceClient(Host())->SendRequest("x", "");
  // Restored before the assertions, since a failing ASSERT would leave the test with the proxy
  // still set. A variable that was unset is removed again, not set to an empty value.
  if (before != nullptr) {
    ::setenv("http_proxy", saved.c_str(), 1);
  } else {
    ::unsetenv("http_proxy");
  }
  ASSERT_TRUE(got) << got.error().Plain();
  EXPECT_EQ(Seen().size(), 1u);
}

TEST(SendRequest, TransportFailureIsTheClientsMessageAndLogsOnlyTheSendingLine) {
  LogCapture log;
  const test_support::RefusingPort closed;
  const std::string& host = closed.Host();
  auto adapter = tuning::NewServiceClient(host);

  auto get = adapter->SendRequest("x", "");
  ASSERT_FALSE(get);
  EXPECT_THAT(get.error().Plain(), StartsWith("Get \"http://" + host + "/api/v2/x\": "));
  // The cause after the prefix is not compared word for word, but it must be there.
  EXPECT_GT(get.error().Plain().size(), std::string("Get \"http://" + host + "/api/v2/x\": ").size());
  EXPECT_FALSE(get.error().Ours());

  auto post = adapter->SendRequest("/y", "{}");
  ASSERT_FALSE(post);
  EXPECT_THAT(post.error().Plain(), StartsWith("Post \"http://" + host + "/api/v2/y\": "));

  // Matches the whole list, so a further message logged for either failure would break it.
  EXPECT_THAT(log.Messages(),
              ElementsAre("sending http://" + host + "/api/v2/x", "sending http://" + host + "/api/v2/y"));
}

// Sets TUNING_HOST (or removes it with nullptr) for one test.
class TuningHostVariable : public ::testing::Test {
 protected:
  void SetUp() override {
    // The optional keeps a variable that was unset apart from one set to an empty value, so
    // TearDown can bring back either state.
    if (const char* v = std::getenv("TUNING_HOST")) saved_ = v;
  }
  // Runs after a failed ASSERT too, so the variable is put back however the test ends.
  void TearDown() override { Set(saved_ ? saved_->c_str() : nullptr); }
  static void Set(const char* value) {
    if (value != nullptr) {
      ::setenv("TUNING_HOST", value, 1);
    } else {
      ::unsetenv("TUNING_HOST");
    }
  }
  std::optional<std::string> saved_;
};

TEST_F(TuningHostVariable, IsReadOnlyByTheFirstInitAndOnlyWithoutAHost) {
  Set("from-env:8080");
  auto given = tuning::NewServiceClient("given:1");
  // True before Init and without any connection made: here it goes with having an address, as the
  // client without a host shows below.
  EXPECT_TRUE(given->IsConnected());
  ASSERT_TRUE(given->Init());
  EXPECT_EQ(given->Address(), "given:1");

  auto fromEnv = tuning::NewServiceClient("");
  EXPECT_FALSE(fromEnv->IsConnected());
  ASSERT_TRUE(fromEnv->Init());
  EXPECT_EQ(fromEnv->Address(), "from-env:8080");
  EXPECT_TRUE(fromEnv->IsConnected());
  // A second Init succeeds but keeps the address it already holds, so a changed variable has no
  // effect on this client.
  Set("changed:9090");
  ASSERT_TRUE(fromEnv->Init());
  EXPECT_EQ(fromEnv->Address(), "from-env:8080");
}

TEST_F(TuningHostVariable, UnsetOrEmptyFailsAndLeavesTheHostEmpty) {
  // The cast gives both list elements the type const char*; a plain nullptr beside a string
  // literal would leave the list without a common type to deduce.
  for (const char* value : {static_cast<const char*>(nullptr), ""}) {
    Set(value);
    auto adapter = tuning::NewServiceClient("");
    auto init = adapter->Init();
    ASSERT_FALSE(init);
    EXPECT_EQ(init.error().Plain(), "TUNING_HOST is not set");
    EXPECT_EQ(adapter->Address(), "");
    EXPECT_FALSE(adapter->IsConnected());
  }
}

}  // namespace
