/*
 * Pins the exact JSON text of two request-body writers: an empty list becomes null, and quotes,
 * angle brackets and invalid UTF-8 bytes come out escaped.
 */
#include "model/wire.h"

#include <gtest/gtest.h>

namespace {

TEST(Wire, CompactBodies) {
  EXPECT_EQ(model::WriteMgmtBodies({}), "null");
  EXPECT_EQ(model::WriteMgmtBodies({{"a/b", ""}, {"x\"<\xff", "i"}}),
            R"([{"mgmtId":"a/b","intelligenceId":""},{"mgmtId":"x\"\u003c\ufffd","intelligenceId":"i"}])");
  EXPECT_EQ(model::WriteDecisions({}), "null");
  EXPECT_EQ(model::WriteDecisions({{"f3a1", "benign"}, {"b2", ""}}),
            R"([{"id":"f3a1","decision":"benign"},{"id":"b2","decision":""}])");
}

}  // namespace
