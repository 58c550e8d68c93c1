// Values from the service and the policy in the log: whatever they hold, each
// stays inside its own line, with its control bytes written visibly, and the
// requests still carry the values themselves.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "harness.h"
#include "operations/operations.h"

namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ops_test::OpsTest;

// No line of the log begins with what a value tried to forge, and no raw
// control byte other than the line end appears anywhere.
void ExpectNoForgedLine(const std::string& log) {
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) {
    EXPECT_FALSE(line.starts_with("ERROR: forged")) << line;
    for (char c : line) {
      const auto b = static_cast<unsigned char>(c);
      EXPECT_FALSE(b < 0x20 || b == 0x7F) << line;
    }
  }
}

TEST_F(OpsTest, OutsideValuesStayOnTheirLogLine) {
  const std::string asset = "a\nERROR: forged \x1b[31m";
  const std::string escapedPath = "/api/v2/assets/a%0AERROR:%20forged%20%1B%5B31m";
  Assets({asset});
  // (The body of an error answer is the connection's to escape; see the
  // tuning tests.)
  service.Answer(escapedPath + "/statistics", {503, "down"});
  service.Answer(escapedPath + "/tuning", {200, "Tuning events not found\nERROR: forged"});
  service.Answer(escapedPath + "/logs", {200, "h\n\"x\nERROR: forged\x1b]0;t\x07\"\n"});

  EXPECT_FALSE(operations::GetStatistics(state));
  auto events = operations::GetTuningEvents(state);
  ASSERT_TRUE(events) << events.error().Plain();
  model::TuneEvent event;
  event.ID = "e\nERROR: forged";
  event.AssetId = asset;
  event.Decision = "benign\x1b";
  ASSERT_TRUE(operations::GetTuningEventLogs(state, event));
  ASSERT_TRUE(operations::SetTuningDecision(state, {event}));

  // The service got the values themselves.
  const auto reqs = service.Requests();
  ASSERT_FALSE(reqs.empty());
  EXPECT_EQ(reqs.back().body, "[{\"id\":\"e\\nERROR: forged\",\"decision\":\"benign\\u001b\"}]");

  const std::string log = Log();
  ExpectNoForgedLine(log);
  const auto lines = LogLines();
  EXPECT_THAT(lines, Contains("INFO: Getting statistics for asset: a\\nERROR: forged \\x1b[31m"));
  EXPECT_THAT(lines, Contains("WARNING: Tuning event response for asset: a\\nERROR: forged \\x1b[31m is: "
                              "Tuning events not found\\nERROR: forged"));
  EXPECT_THAT(lines, Contains("INFO: got tuning logs: 2 rows, 26 bytes for tuningID: e\\nERROR: forged"));
  EXPECT_THAT(lines, Contains("INFO: tuning decisions per asset to save: "
                              "map[a\\nERROR: forged \\x1b[31m:[{e\\nERROR: forged benign\\x1b}]]"));
}

}  // namespace
