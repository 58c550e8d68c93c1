// The fetches that walk the assets report their progress to the aids, and
// always take the line away, also when they end early.
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "harness.h"
#include "operations/operations.h"
#include "ports/aids.h"

namespace {

using ::testing::ElementsAre;
using ops_test::OpsTest;

// Keeps the progress calls as text in the order they came, so a test can compare the whole
// sequence, the closing of the line included.
class RecordingAids : public ports::Aids {
 public:
  void Progress(std::string_view what, size_t done, size_t total) override {
    // The view is copied into a string of its own, as its text need not outlive the call; 1 of 3
    // statistics becomes "Fetching statistics 1/3".
    calls.push_back(std::string(what) + " " + std::to_string(done) + "/" + std::to_string(total));
  }
  void EndProgress() override { calls.push_back("end"); }
  std::vector<std::string> calls;
};

model::TuneEvent Decided(std::string id, std::string asset, std::string decision) {
  model::TuneEvent e;
  e.ID = std::move(id);
  e.AssetId = std::move(asset);
  e.Decision = std::move(decision);
  return e;
}

TEST_F(OpsTest, FetchesOverTheAssetsShowTheirProgress) {
  RecordingAids aids;
  // The state gets the address of a local, so aids has to live through every operation that
  // reports to it.
  state.Aids = &aids;
  Assets({"a1", "a2", "a3"});
  // A failing asset still counts; the others answer, or the fetch as a whole would fail.
  service.Answer("/api/v2/assets/a2/statistics", {500, "down"});
  for (const char* id : {"a1", "a2", "a3"}) {
    // a2 is skipped here because a second answer for its path would replace the 500 set above.
    if (std::string_view(id) != "a2") {
      service.Answer(std::string("/api/v2/assets/") + id + "/statistics", {200, R"({"statistics":{"totalRequests":5}})"});
    }
    service.Answer(std::string("/api/v2/assets/") + id + "/tuning", {200, R"({"tuningEvents":[]})"});
    service.Answer(std::string("/api/v2/assets/") + id + "/tuning/review", {200, R"({"tuningEvents":[]})"});
  }

  ASSERT_TRUE(operations::GetStatistics(state));
  EXPECT_THAT(aids.calls, ElementsAre("Fetching statistics 0/3", "Fetching statistics 1/3", "Fetching statistics 2/3",
                                      "Fetching statistics 3/3", "end"));
  aids.calls.clear();
  ASSERT_TRUE(operations::GetTuningEvents(state));
  ASSERT_TRUE(operations::GetTuningEventsDecided(state));
  EXPECT_EQ(aids.calls.front(), "Fetching suggestions 0/3");
  // Three assets give five calls a fetch, 0/3 to 3/3 and "end", at indexes 0 to 4; index 5
  // therefore opens the second fetch, and two fetches make 10.
  EXPECT_EQ(aids.calls[5], "Fetching decided suggestions 0/3");
  EXPECT_EQ(aids.calls.back(), "end");
  EXPECT_EQ(aids.calls.size(), 10u);
}

TEST_F(OpsTest, SavingCountsTheAssetsSentToAndEndsTheLineOnFailure) {
  RecordingAids aids;
  state.Aids = &aids;
  // Four events but a total of 2: asset a has two of them and counts once, b has one, and c has
  // only an undecided one.
  const std::vector<model::TuneEvent> events = {Decided("1", "b", "benign"), Decided("2", "a", "dismiss"),
                                                Decided("3", "c", "undecided"), Decided("4", "a", "benign")};
  ASSERT_TRUE(operations::SendDecisions(state, events));
  EXPECT_THAT(aids.calls, ElementsAre("Saving decisions 0/2", "Saving decisions 1/2", "Saving decisions 2/2", "end"));

  aids.calls.clear();
  service.Answer("/api/v2/assets/a/tuning", {500, "busy"});
  EXPECT_FALSE(operations::SendDecisions(state, events));
  // The failed asset is still counted, the count never reaches 2/2, and "end" comes all the same.
  EXPECT_THAT(aids.calls, ElementsAre("Saving decisions 0/2", "Saving decisions 1/2", "end"));
}

TEST_F(OpsTest, WhatASaveSendsLeavesUndecidedOutAndGroupsByAsset) {
  const auto toSend = operations::GroupDecisions(
      {Decided("1", "b", "benign"), Decided("2", "a", "dismiss"), Decided("3", "c", "undecided"),
       Decided("4", "a", "malicious")});
  ASSERT_EQ(toSend.size(), 2u);
  // Groups are ordered by asset, not by arrival: b's event came first.
  EXPECT_EQ(toSend.begin()->first, "a");
  EXPECT_EQ(toSend.at("a").size(), 2u);
  // Within an asset the events keep their given order, "2" before "4".
  EXPECT_EQ(toSend.at("a")[1].ID, "4");
  EXPECT_EQ(toSend.at("b")[0].Decision, "benign");
}

}  // namespace
