/*
 * Tables of URLs check two yes/no helpers, SameOrigin and IsLoopback, including text that does not
 * parse as a URL, for which both must answer false.
 */
#include "tuning/http_url.h"

#include <gtest/gtest.h>

namespace {

using tuning::detail::IsLoopback;
using tuning::detail::SameOrigin;

TEST(HttpUrl, SameOriginComparesSchemeHostAndPortOnly) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  const Case cases[] = {
      {"http://svc:8080/api/v2/x", "http://svc:8080/other?q=1#f", true},
      {"http://svc/api", "http://svc:80/api", true},  // the scheme's own port
      {"http://SVC:1/a", "HTTP://svc:1/b", true},
      {"http://svc:8080/a", "http://svc:8081/a", false},
      {"http://svc/a", "https://svc:80/a", false},
      {"http://127.0.0.1/a", "http://localhost/a", false},
      {"http://svc/a", "http://svc.evil/a", false},
      {"http://svc/a", "http://svc@evil/a", false},
      {"http://svc/a", "not a url", false},
      {"", "", false},
  };
  // Both argument orders are checked, so an answer that depends on which URL comes first fails
  // even when one order is right.
  for (const auto& c : cases) {
    EXPECT_EQ(SameOrigin(c.a, c.b), c.same) << c.a << " | " << c.b;
    EXPECT_EQ(SameOrigin(c.b, c.a), c.same) << c.b << " | " << c.a;
  }
}

TEST(HttpUrl, LoopbackIsThisMachineByNameOrAddress) {
  for (const char* url : {"http://localhost:9999/x", "http://127.0.0.1/x", "http://127.3.2.1:1/", "http://[::1]:80/"}) {
    EXPECT_TRUE(IsLoopback(url)) << url;
  }
  // A loopback spelling inside a longer name or number must not match: localhost.evil begins with
  // localhost, and 1127.0.0.1 contains 127.0.0.1.
  for (const char* url : {"http://10.0.0.1/x", "http://localhost.evil/x", "http://1127.0.0.1/", "bad url"}) {
    EXPECT_FALSE(IsLoopback(url)) << url;
  }
}

}  // namespace
