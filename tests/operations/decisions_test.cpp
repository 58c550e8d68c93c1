// Sending the operator's decisions, one request per asset.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "harness.h"
#include "operations/operations.h"

namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::UnorderedElementsAre;
using ops_test::OpsTest;

// Fields not set here keep their defaults, which is why the expected reports below show tuning id
// 0, a blank severity and [] for attack types.
model::TuneEvent Event(std::string id, std::string asset, std::string decision) {
  model::TuneEvent e;
  e.ID = std::move(id);
  e.AssetId = std::move(asset);
  e.Decision = std::move(decision);
  e.EventType = "url";
  e.EventTitle = "/t";
  return e;
}

TEST_F(OpsTest, DecisionsAreGroupedPerAssetAndUndecidedLeftOut) {
  // Only the exact lowercase "undecided" is left out: e3 is dropped, while e4 with an empty
  // decision and e6 with a capital U are still sent.
  const std::vector<model::TuneEvent> events = {
      Event("e1", "a/b", "benign"),   Event("e2", "a1", "malicious"), Event("e3", "a1", "undecided"),
      Event("e4", "a/b", ""),         Event("e5", "a1", "dismiss"),   Event("e6", "a1", "Undecided"),
  };
  ASSERT_TRUE(operations::SendDecisions(state, events));

  const auto reqs = service.Requests();
  ASSERT_EQ(reqs.size(), 2u);
  // Keyed by target, so the test does not depend on which asset is sent first. A repeated target
  // would overwrite its entry, but the count of two above rules that out.
  std::map<std::string, std::string> bodies;
  for (const auto& r : reqs) {
    EXPECT_EQ(r.method, "POST");
    bodies[r.target] = r.body;
  }
  // The slash in a/b must travel as %2F to stay inside one path segment. Within an asset the
  // decisions keep their input order, e1 before e4.
  EXPECT_EQ(bodies, (std::map<std::string, std::string>{
                        {"/api/v2/assets/a%2Fb/tuning", R"([{"id":"e1","decision":"benign"},{"id":"e4","decision":""}])"},
                        {"/api/v2/assets/a1/tuning", R"([{"id":"e2","decision":"malicious"},)"
                                                     R"({"id":"e5","decision":"dismiss"},)"
                                                     R"({"id":"e6","decision":"Undecided"}])"},
                    }));

  const auto lines = LogLines();
  // An empty decision still leaves the separating space, hence "{e4 }".
  EXPECT_THAT(lines, Contains("INFO: tuning decisions per asset to save: map[a/b:[{e1 benign} {e4 }] "
                              "a1:[{e2 malicious} {e5 dismiss} {e6 Undecided}]]"));
  EXPECT_THAT(lines, Contains(R"(INFO: send post request, body: [{"id":"e1","decision":"benign"},{"id":"e4","decision":""}])"));
  // Every event in its report form, written out here as the operator reads
  // it; an undecided event's report has no decision line.
  auto report = [](const std::string& asset, const std::string& decisionLine) {
    return "Tuning Id     : 0\nAsset Id      : " + asset + "\nUrl           : /t\n" + decisionLine +
           "Severity      : \nMetrics       :\nAttack Types  :\n[]\n";
  };
  // This log entry holds the ungrouped input in its original order, e3 included, with reports
  // joined by a space after each one's final newline.
  EXPECT_THAT(Log(), HasSubstr("tuning decisions to save: [" + report("a/b", "Decision      : benign\n") + " " +
                               report("a1", "Decision      : malicious\n") + " " + report("a1", "") + " " +
                               report("a/b", "Decision      : \n") + " " + report("a1", "Decision      : dismiss\n") +
                               " " + report("a1", "Decision      : Undecided\n") + "]\n"));
}

TEST_F(OpsTest, AllUndecidedSendsNothing) {
  ASSERT_TRUE(operations::SendDecisions(state, {Event("e1", "a1", "undecided"), Event("e2", "a2", "undecided")}));
  ASSERT_TRUE(operations::SendDecisions(state, {}));
  EXPECT_TRUE(service.Requests().empty());
  EXPECT_THAT(LogLines(), Contains("INFO: tuning decisions per asset to save: map[]"));
  // Only the second call, with an empty list, can log this line; the first logs the reports of its
  // two undecided events.
  EXPECT_THAT(LogLines(), Contains("INFO: tuning decisions to save: []"));
}

TEST_F(OpsTest, DecisionsStopAtTheFirstFailedRequestAndNameTheAssetsTaken) {
  // Only a2 is set to fail, so a1 before it succeeds and a3 after it shows whether sending went
  // on.
  service.Answer("/api/v2/assets/a2/tuning", {500, "no"});
  std::vector<std::string> taken;
  auto st = operations::SendDecisions(
      state, {Event("e1", "a1", "benign"), Event("e2", "a2", "benign"), Event("e3", "a3", "benign")},
      [&](const std::string& asset) { taken.push_back(asset); });
  ASSERT_FALSE(st);
  EXPECT_THAT(st.error().Plain(), testing::StartsWith("failed to set the tuning decision: request /api/v2/assets/a2"));
  EXPECT_EQ(service.Requests().size(), 2u);
  // The callback names an asset only once its request has succeeded, so a caller can tell what was
  // saved before the failure: a1, but not a2.
  EXPECT_THAT(taken, ElementsAre("a1"));
}

}  // namespace
