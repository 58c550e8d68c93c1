// Whether the tuning service can be reached, asked with a bare connection.
#include "tuning/reach.h"

#include <gtest/gtest.h>

#include <string>

#include "support/raw_listener.h"
#include "support/http_service.h"
#include "support/refusing_port.h"

namespace {

TEST(Reach, ListeningServiceIsReachedAndAClosedPortIsRefused) {
  test_support::StandInService service;
  const auto reached = tuning::Reach(service.Host(), std::chrono::seconds(5));
  EXPECT_TRUE(reached) << reached.error().Plain();
  EXPECT_TRUE(service.Requests().empty());  // a connection only, no request

  test_support::RefusingPort closed;
  const auto refused = tuning::Reach(closed.Host(), std::chrono::seconds(5));
  // Stops the test on an unexpected success, since the next line reads an error that would not be
  // there.
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().Plain(), "connection refused");
}

TEST(Reach, AConnectionThatNeverCompletesEndsAtTheLimit) {
  test_support::RawListener full;
  // With the backlog full, the attempt is neither accepted nor refused, so nothing but the
  // caller's limit can end it. The 300 ms given below comes back in the error text as "300ms".
  full.FillBacklog();
  const auto late = tuning::Reach(full.Host(), std::chrono::milliseconds(300));
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error().Plain(), "no connection within 300ms");
}

}  // namespace
