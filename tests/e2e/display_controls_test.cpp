// Characters that steer how a terminal shows text, from outside, with the
// real binary: a right-to-left override (U+202E, which shows "gpj.exe" as
// "exe.jpg") and the C1 control sequence introducer (U+009B) in a title and
// in the request logs reach no output raw, in the menus, the command mode's
// text and JSON, and the log; the JSON stays valid and means the same. And a
// program's complaint quoted in the log cannot add a line of its own.
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "sandbox.h"
#include "sim_env.h"

namespace {

namespace fs = std::filesystem;
using testing::AllOf;
using testing::HasSubstr;
using testing::Not;

using e2e::kLoginEvent;
const std::string kOverride = "\xe2\x80\xae";                            // U+202E
const std::string kIntroducer = "\xc2\x9b";                              // U+009B
const std::string kTitle = "/api/" + kOverride + "gpj.exe" + kIntroducer + "31m";
const std::string kSample = "a" + kOverride + "txt.exe" + kIntroducer + "2J";

// No raw byte of either character.
testing::Matcher<const std::string&> NothingRaw() {
  return AllOf(Not(HasSubstr(kOverride)), Not(HasSubstr(kIntroducer)));
}

class DisplayControls : public testing::Test {
 protected:
  void SetUp() override {
    if (auto why = e2e::SimEnv::Unavailable()) GTEST_SKIP() << *why;
    sim = std::make_unique<e2e::SimEnv>();
    sim->UseScenario("embedded");
    const fs::path events = sim->Data() / "events" / "shop-frontend.json";
    auto doc = nlohmann::json::parse(test_support::ReadFile(events));
    doc[0]["eventTitle"] = kTitle;
    std::ofstream(events, std::ios::trunc) << doc.dump();
    std::ofstream(sim->Data() / "logs" / (kLoginEvent + ".csv"), std::ios::trunc)
        << "time,sample\n2024-11-15T08:10:20Z," << kSample << "\n";
  }

  e2e::Outcome tool(std::vector<std::string> args, const std::string& input = "") {
    e2e::Run run;
    run.args = {"-env", "embedded"};
    run.args.insert(run.args.end(), args.begin(), args.end());
    run.env["TUNING_HOST"] = sim->Host();
    run.input = input;
    sim->Apply(run);
    auto outcome = box.Exec(run);
    EXPECT_EQ(outcome.setupError, "");
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_THAT(outcome.out, NothingRaw());
    EXPECT_THAT(outcome.err, NothingRaw());
    return outcome;
  }

  e2e::Sandbox box;
  std::unique_ptr<e2e::SimEnv> sim;
};

TEST_F(DisplayControls, AreEscapedInEveryFormAndTheJsonMeansTheSame) {
  auto json = tool({"events", "shop-frontend", "-o", "json"});
  EXPECT_THAT(json.out, HasSubstr(R"("title": "/api/\u202egpj.exe\u009b31m")"));
  auto doc = nlohmann::json::parse(json.out, nullptr, false);
  ASSERT_FALSE(doc.is_discarded()) << json.out;
  EXPECT_EQ(doc[0]["title"], kTitle);

  EXPECT_THAT(tool({"events", "shop-frontend"}).out, HasSubstr("Url           : /api/\\u202egpj.exe\\u009b31m\n"));

  EXPECT_THAT(tool({"logs", kLoginEvent, "-o", "text"}).out, HasSubstr(R"("sample": "a\u202etxt.exe\u009b2J")"));
  auto logsJson = tool({"logs", kLoginEvent, "-o", "json"});
  doc = nlohmann::json::parse(logsJson.out, nullptr, false);
  ASSERT_FALSE(doc.is_discarded()) << logsJson.out;
  EXPECT_EQ(doc[0]["sample"], kSample);

  // The menus: the suggestion list of all assets, then its first logs.
  auto menus = tool({}, "2\n1\n1\n1\n1\ny\nB\nB\nb\ny\nq\n");
  EXPECT_THAT(menus.out, HasSubstr("1. Url           /api/\\u202egpj.exe\\u009b31m - High\n"));
  EXPECT_THAT(menus.out, HasSubstr(R"("sample": "a\u202etxt.exe\u009b2J")"));
  EXPECT_THAT(box.ReadLog(), NothingRaw());
}

// A helm whose complaint holds a line of the log's own form: the log keeps
// it inside the probe's line, escaped, and has no such line.
TEST(QuotedComplaints, CannotForgeALineOfTheLog) {
  if (auto why = e2e::Sandbox::Unavailable()) GTEST_SKIP() << *why;
  e2e::Sandbox box;
  box.Stub("helm",
           "printf 'Error: unreachable\\nERROR: 2026/01/01 00:00:00 tool.cpp:1: forged\\n\\033]52;c;ZWNobyBoaQ==\\a' >&2;"
           " exit 1");
  box.Stub("docker", "exit 1");
  box.Stub("veskctl", "exit 1");
  auto outcome = box.Exec(e2e::Run{});
  EXPECT_EQ(outcome.status, 1);  // no environment found: a failed start
  const std::string log = box.ReadLog();
  EXPECT_THAT(log, HasSubstr(": Cannot get agent pod name from helm list, err: Error: unreachable\\nERROR: 2026/01/01 "
                             "00:00:00 tool.cpp:1: forged\\n\\x1b]52;c;ZWNobyBoaQ==\\x07\n"));
  EXPECT_THAT(log, Not(HasSubstr("\nERROR: 2026/01/01")));
  EXPECT_THAT(log, Not(HasSubstr("\x1b")));
}

}  // namespace
