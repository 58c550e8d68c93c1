// The command mode of the real tool against the simulated hosts, in each of
// the three environments: every command in text and JSON, a decision file
// sent and checked at the service, partial failures, wrong decision files,
// standard input left alone, and nothing left running in Kubernetes.
#include <algorithm>
#include <chrono>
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

using nlohmann::json;
using testing::AllOf;
using testing::Contains;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;
using testing::StartsWith;

using e2e::kLoginEvent;
const std::string kSourceEvent = "0b6d2f48-91ac-4c3e-b7d5-6e8f9a0b1c72";  // shop-frontend, open
const std::string kGatewayEvent = "9d1e2f3a-4b5c-4d6e-8f7a-0b1c2d3e4fb6";  // api-gateway, open
const std::string kPortalEvent = "8f9a0b1c-2d3e-4f5a-9b6c-7d8e9f0a1b0b";   // admin/portal, open

// Runs each test once per environment, named by GetParam(). A test has its own box and sim, which
// last through all its tool() calls: a file written once can be used again, and a decision sent by
// one call is seen by the next. decisionPosts() then tells what reached the service.
class CommandMode : public testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    // A skip in SetUp keeps the test body from running, so no test meets the sim that is still
    // null here.
    if (auto why = e2e::SimEnv::Unavailable()) GTEST_SKIP() << *why;
    sim = std::make_unique<e2e::SimEnv>();
    sim->UseScenario(GetParam());
  }

  // The tool with the environment's options, then args; standard input
  // closed at once unless input is given.
  e2e::Outcome tool(const std::vector<std::string>& args, e2e::Run run = {}) {
    // The service's host reaches the tool by a variable in embedded, by an option in docker, and
    // is not given in k8s. Each branch assigns run.args, so args a caller put in run are lost;
    // only its other fields, such as input or closeStdin, have an effect.
    if (GetParam() == "embedded") {
      run.args = {"-env", "embedded"};
      run.env["TUNING_HOST"] = sim->Host();
    } else if (GetParam() == "docker") {
      run.args = {"-env", "docker", "-agent", "demo-agent", "-tuning-host", sim->Host()};
    } else {
      run.args = {"-env", "k8s"};
    }
    run.args.insert(run.args.end(), args.begin(), args.end());
    // A tool that waits for input that never comes ends up as timedOut here instead of hanging the
    // whole test run.
    run.timeLimit = std::chrono::seconds(25);
    sim->Apply(run);
    auto outcome = box.Exec(run);
    // These checks hold for every call, whatever the test is about. They are EXPECTs because
    // gtest's ASSERT macros return without a value and cannot be used in a function that returns
    // one.
    EXPECT_EQ(outcome.setupError, "");
    EXPECT_FALSE(outcome.timedOut) << outcome.out << outcome.err;
    // Nothing of the menus, and in Kubernetes no forwarding left behind.
    EXPECT_THAT(outcome.out, AllOf(Not(HasSubstr("Welcome")), Not(HasSubstr("Exiting tool"))));
    EXPECT_THAT(outcome.err, Not(HasSubstr("choose option")));
    EXPECT_THAT(outcome.leftovers, IsEmpty());
    return outcome;
  }

  // The false turns exceptions off: text that is not JSON, the empty text included, gives a
  // discarded value, and the check then shows the text itself.
  static json parse(const std::string& text) {
    json doc = json::parse(text, nullptr, false);
    EXPECT_FALSE(doc.is_discarded()) << text;
    return doc;
  }

  // The process-table is asked by POST too but carries no decision, so it is left out. The rest
  // come as "path body" in the order recorded, and add up over calls until ClearRecords().
  std::vector<std::string> decisionPosts() const {
    std::vector<std::string> posts;
    for (const auto& r : sim->Requests()) {
      if (r.method == "POST" && r.path != "/api/v2/process-table") posts.push_back(r.path + " " + r.body);
    }
    return posts;
  }

  e2e::Sandbox box;
  std::unique_ptr<e2e::SimEnv> sim;
};

TEST_P(CommandMode, EveryCommandInTextAndJson) {
  auto stats = tool({"stats"});
  EXPECT_EQ(stats.status, 0) << stats.err;
  EXPECT_THAT(stats.out, AllOf(StartsWith("==============\nAsset Id           : shop-frontend\n"),
                               HasSubstr("Asset Id           : legacy billing\nLearning Status    : Collecting data\n")));
  stats = tool({"stats", "-o", "json"});
  EXPECT_EQ(stats.status, 0) << stats.err;
  json doc = parse(stats.out);
  // Asserted before the indexing below, because operator[] on a non-const array that is too short
  // would fill it up with nulls.
  ASSERT_EQ(doc.size(), 4u);
  EXPECT_EQ(doc[2]["assetId"], "admin/portal");
  EXPECT_EQ(doc[3]["learningStatus"], "Collecting data");
  EXPECT_EQ(doc[0]["totalRequests"], 952);

  auto events = tool({"events", "shop-frontend"});
  EXPECT_EQ(events.status, 0) << events.err;
  EXPECT_THAT(events.out, StartsWith("==============\nEvent Id      : " + kLoginEvent +
                                     "\nTuning Id     : 1\nAsset Id      : shop-frontend\nUrl           : /api/login\n"));
  events = tool({"events", "-o", "json"});
  doc = parse(events.out);
  ASSERT_TRUE(doc.is_array());
  EXPECT_EQ(doc.size(), 10u);  // the open suggestions of all assets
  for (const auto& e : doc) {
    EXPECT_EQ(e["decision"], "undecided");
    for (const char* key : {"assetId", "id", "tuningId", "type", "title", "severity", "metrics", "attackTypes"}) {
      EXPECT_TRUE(e.contains(key)) << key;
    }
  }
  // The counterpart of the list above: -decided gives suggestions that already have a decision,
  // here those of one asset.
  events = tool({"events", "-decided", "api-gateway", "-o", "json"});
  doc = parse(events.out);
  ASSERT_EQ(doc.size(), 2u);
  EXPECT_EQ(doc[0]["decision"], "malicious");

  auto logs = tool({"logs", kLoginEvent});
  EXPECT_EQ(logs.status, 0) << logs.err;
  EXPECT_THAT(logs.out, AllOf(StartsWith("{\n    \"attackTypes\": "),
                              HasSubstr("\"matchedSample\": \"he said \\\"hi\\\", then left\"")));
  logs = tool({"logs", kLoginEvent, "-o", "json"});
  doc = parse(logs.out);
  ASSERT_EQ(doc.size(), 3u);
  EXPECT_EQ(doc[1]["httpMethod"], "POST");
  EXPECT_FALSE(doc[1].contains("matchedSample"));  // "<nil>" is left out, as in the logs view
  logs = tool({"logs", "-asset", "shop-frontend", kLoginEvent, "-o", "csv"});
  // The sample holds quotes and a comma, so CSV puts it in quotes and doubles those inside, where
  // the text view writes \" instead.
  EXPECT_THAT(logs.out, AllOf(StartsWith("time,sourceIdentifier,"), HasSubstr(",q,\"he said \"\"hi\"\", then left\",")));
  // One header line and one line for each of the 3 logs that the JSON form gave.
  EXPECT_EQ(std::ranges::count(logs.out, '\n'), 4);

  // The decision is typed as "Dismiss" and comes back as "dismiss", grouped under the asset that
  // the tool found for the ID.
  auto decide = tool({"decide", kSourceEvent + "=Dismiss", "-o", "json"});
  EXPECT_EQ(decide.status, 0) << decide.err;
  EXPECT_EQ(parse(decide.out), json::parse(R"([{"assetId":"shop-frontend","decisions":[{"id":")" + kSourceEvent +
                                           R"(","decision":"dismiss"}]}])"));
  decide = tool({"decide", kGatewayEvent + "=benign"});
  EXPECT_EQ(decide.out, "api-gateway: 1 decision sent\n  " + kGatewayEvent + " benign\n");

  auto help = tool({"help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_THAT(help.out, AllOf(HasSubstr("stats [ASSET ...]"), HasSubstr("decide [-f FILE|-]")));
  // Shows that calls do get recorded, so that an empty record in another test means something.
  EXPECT_THAT(sim->Calls(), Contains(Not(IsEmpty())));
}

TEST_P(CommandMode, DecisionFileRoundTrip) {
  // The unnamed stream is closed at the end of this statement, so the file is complete before the
  // tool reads it.
  std::ofstream(box.work / "reviewed.csv") << "# reviewed in the merge request\n"
                                           << kLoginEvent << ",benign\n"
                                           << kPortalEvent << ",MALICIOUS\n"
                                           << kSourceEvent << ",dismiss\n";
  auto decide = tool({"decide", "-f", "reviewed.csv"});
  EXPECT_EQ(decide.status, 0) << decide.err;
  // One POST goes out per asset, admin/portal first although the file starts with a shop-frontend
  // event. Within an asset the order of the file stays. The slash in the asset's ID is sent as
  // %2F, which keeps it one part of the path.
  EXPECT_EQ(decisionPosts(),
            (std::vector<std::string>{
                "/api/v2/assets/admin%2Fportal/tuning [{\"id\":\"" + kPortalEvent + "\",\"decision\":\"malicious\"}]",
                "/api/v2/assets/shop-frontend/tuning [{\"id\":\"" + kLoginEvent + "\",\"decision\":\"benign\"},{\"id\":\"" +
                    kSourceEvent + "\",\"decision\":\"dismiss\"}]"}));

  // The service now lists them as decided; one goes back through standard input.
  auto decided = tool({"events", "-decided", "-o", "json"});
  std::vector<std::string> ids;
  for (const auto& e : parse(decided.out)) ids.push_back(e["id"]);
  // Contains and not an exact list, as the scenario has decided suggestions of its own.
  EXPECT_THAT(ids, AllOf(Contains(kLoginEvent), Contains(kPortalEvent), Contains(kSourceEvent)));

  // Without this the two POSTs from the file would still be in decisionPosts() below.
  sim->ClearRecords();
  e2e::Run run;
  run.input = kGatewayEvent + ",malicious\n";
  decide = tool({"decide", "-f", "-"}, run);
  EXPECT_EQ(decide.status, 0) << decide.err;
  EXPECT_EQ(decisionPosts(), (std::vector<std::string>{"/api/v2/assets/api-gateway/tuning [{\"id\":\"" + kGatewayEvent +
                                                       "\",\"decision\":\"malicious\"}]"}));
}

// The runs build on each other: the dry run must leave both events open, the first real run
// decides them, and the later ones are compared with what the service then holds.
TEST_P(CommandMode, AReviewedFileAppliesTwiceAndDryRunSendsNothing) {
  std::ofstream(box.work / "reviewed.csv") << kLoginEvent << ",benign\n" << kPortalEvent << ",malicious\n";
  auto dry = tool({"decide", "-dry-run", "-f", "reviewed.csv"});
  EXPECT_EQ(dry.status, 0) << dry.err;
  // The list on standard output has the form of a real run, with "to send" in place of "sent"; the
  // note that nothing was sent goes to standard error.
  EXPECT_EQ(dry.out, "admin/portal: 1 decision to send\n  " + kPortalEvent + " malicious\nshop-frontend: 1 decision "
                     "to send\n  " + kLoginEvent + " benign\n");
  EXPECT_THAT(dry.err, HasSubstr("dry run: nothing was sent"));
  EXPECT_THAT(decisionPosts(), IsEmpty());

  auto first = tool({"decide", "-f", "reviewed.csv"});
  EXPECT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(decisionPosts().size(), 2u);

  // Both are decided now, as the file says: skipped, with a note each.
  sim->ClearRecords();
  auto again = tool({"decide", "-f", "reviewed.csv", "-o", "json"});
  EXPECT_EQ(again.status, 0) << again.err;
  // With everything skipped the command still succeeds and prints an empty array, so a reader of
  // the JSON gets a valid document.
  EXPECT_EQ(parse(again.out), json::array());
  EXPECT_THAT(again.err, AllOf(HasSubstr("reviewed.csv:1: \"" + kLoginEvent + "\" is decided benign already: skipped"),
                               HasSubstr("reviewed.csv:2: \"" + kPortalEvent + "\" is decided malicious already")));
  EXPECT_THAT(decisionPosts(), IsEmpty());

  // Reviewed again with another decision: sent again.
  std::ofstream(box.work / "reviewed.csv") << kLoginEvent << ",benign\n" << kPortalEvent << ",dismiss\n";
  auto changed = tool({"decide", "-f", "reviewed.csv"});
  EXPECT_EQ(changed.status, 0) << changed.err;
  // Only the portal event goes out, since malicious became dismiss; the login event is benign in
  // file and service alike.
  EXPECT_EQ(decisionPosts(), (std::vector<std::string>{"/api/v2/assets/admin%2Fportal/tuning [{\"id\":\"" +
                                                       kPortalEvent + "\",\"decision\":\"dismiss\"}]"}));

  // A wrong file stays wrong in a dry run.
  std::ofstream(box.work / "reviewed.csv") << kLoginEvent << ",approve\n";
  // The decision is checked before the dry run could list anything, so the status is 2 as in a
  // real run.
  dry = tool({"decide", "--dry-run", "-f", "reviewed.csv"});
  EXPECT_EQ(dry.status, 2);
  EXPECT_EQ(dry.out, "");
}

TEST_P(CommandMode, OutputOptionInEverySpelling) {
  const std::string want = tool({"stats", "shop-frontend", "-o", "json"}).out;
  EXPECT_EQ(parse(want).size(), 1u);
  // The first element names its type, because bare braces alone would give the compiler nothing to
  // deduce the list's type from. Each spelling must give the same bytes as "-o json".
  for (const std::vector<std::string>& spelling :
       {std::vector<std::string>{"-o=json"}, {"-output", "json"}, {"-output=json"}, {"--output", "json"},
        {"--output=json"}, {"--o", "json"}}) {
    // Names the spelling in failures, those of the checks inside tool() included.
    SCOPED_TRACE(testing::PrintToString(spelling));
    std::vector<std::string> args{"stats", "shop-frontend"};
    args.insert(args.end(), spelling.begin(), spelling.end());
    auto outcome = tool(args);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out, want);
  }
}

TEST_P(CommandMode, AWordThatIsNoCommandIsAUsageErrorWithoutReadingInput) {
  e2e::Run open;
  open.signalWhen = "\x01never";  // keeps the input open: a read would wait for ever
  auto typo = tool({"stat"}, open);
  // Status 2 stands for a mistake in what the user gave, status 1 for work that failed.
  EXPECT_EQ(typo.status, 2);
  EXPECT_EQ(typo.out, "");
  EXPECT_THAT(typo.err, AllOf(StartsWith("unknown command \"stat\" (did you mean \"stats\"?)\n"),
                              HasSubstr("The commands are stats, events, logs, summary, decide")));
  // Nothing was detected, started or asked.
  EXPECT_THAT(sim->Calls(), IsEmpty());
  EXPECT_THAT(sim->Requests(), IsEmpty());
}

TEST_P(CommandMode, BadDecisionFileSendsNothing) {
  std::ofstream(box.work / "wrong.csv") << kLoginEvent << ",benign\n"
                                        << "no-such-event,benign\n"
                                        << kSourceEvent << ",approve\n"
                                        << "just text\n";
  auto decide = tool({"decide", "-f", "wrong.csv", kGatewayEvent + "=dismiss"});
  EXPECT_EQ(decide.status, 2);
  EXPECT_EQ(decide.out, "");
  EXPECT_THAT(decide.err, AllOf(HasSubstr("wrong.csv:2: no tuning suggestion has the ID \"no-such-event\""),
                                HasSubstr("wrong.csv:3: unknown decision \"approve\""),
                                HasSubstr("wrong.csv:4: expected EVENT_ID,DECISION: just text"),
                                HasSubstr("nothing was sent"), Not(HasSubstr("wrong.csv:1:")),
                                Not(HasSubstr("argument 1"))));
  EXPECT_THAT(decisionPosts(), IsEmpty());
}

TEST_P(CommandMode, PartialFailurePrintsTheRestWithStatus1) {
  sim->SetFaults(R"([{"endpoint":"statistics","asset":"admin/portal","status":503,"body":"down"}])");
  auto stats = tool({"stats", "-o", "json"});
  EXPECT_EQ(stats.status, 1);
  std::vector<std::string> assets;
  for (const auto& s : parse(stats.out)) assets.push_back(s["assetId"]);
  // The asset that failed is left out and the others keep their order. Status 1 tells a script
  // that the list is not complete.
  EXPECT_EQ(assets, (std::vector<std::string>{"shop-frontend", "api-gateway", "legacy billing"}));
  EXPECT_THAT(stats.err, HasSubstr("cannot get statistics for asset: admin/portal: "));
  EXPECT_THAT(stats.err, HasSubstr("return non ok response code: 503, body: down"));

  // A whole failure prints no document at all.
  sim->SetFaults(R"([{"endpoint":"process-table","status":500,"body":"busy"}])");
  stats = tool({"stats", "-o", "json"});
  EXPECT_EQ(stats.status, 1);
  // Empty output, not "[]", so that a failure cannot be taken for a service without assets.
  EXPECT_EQ(stats.out, "");
  EXPECT_THAT(stats.err, HasSubstr("cannot get statistics: failed to get statistics: Failed to call logs process table"));
}

TEST_P(CommandMode, StandardInputIsNeverRead) {
  // No standard input at all; then one that stays open and would hold a
  // reader forever.
  e2e::Run closed;
  closed.closeStdin = true;
  auto events = tool({"events", "-o", "json"}, closed);
  EXPECT_EQ(events.status, 0) << events.err;
  EXPECT_EQ(parse(events.out).size(), 10u);
  e2e::Run open;
  open.signalWhen = "\x01never";  // keeps the input open
  auto stats = tool({"stats", "shop-frontend"}, open);
  EXPECT_EQ(stats.status, 0) << stats.err;
  // The tool ended by itself while its input was still open.
  EXPECT_FALSE(stats.signalled);
}

TEST_P(CommandMode, UsageErrorsAndFailedStartsLeaveStandardOutputEmpty) {
  auto usage = tool({"stats", "-o", "xml"});
  EXPECT_EQ(usage.status, 2);
  EXPECT_EQ(usage.out, "");
  EXPECT_THAT(usage.err, StartsWith("invalid value \"xml\" for flag -o: text or json\n"));
  // The bad value is refused before the service is asked for anything.
  EXPECT_THAT(sim->Requests(), IsEmpty());

  auto unknown = tool({"logs", "no-such-event"});
  // An unknown ID gives status 1 here, while in a decision file it gives 2.
  EXPECT_EQ(unknown.status, 1);
  EXPECT_EQ(unknown.out, "");
  EXPECT_THAT(unknown.err, HasSubstr("no tuning suggestion has the ID: no-such-event"));

  // The agent's policy cannot be read: the start fails as in the menus.
  auto programs = sim->Programs();
  // Looks for the policy's file name in the whole text of a rule, so the loop need not know how
  // each environment's programs are called. programs is a copy: the edits count only once
  // SetPrograms hands it back.
  for (auto& [program, rules] : programs.items()) {
    for (auto& rule : rules) {
      if (rule.dump().find("rules.policy") != std::string::npos) rule["stdout"] = "not json";
    }
  }
  sim->SetPrograms(programs);
  auto failed = tool({"stats"});
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.out, "");
  EXPECT_THAT(failed.err, HasSubstr("Failed to run CLI:\n  Tool failed to connect to "));
}

// The last argument names each test after its environment, as in ".../k8s" instead of ".../2".
// gtest takes only letters, digits and underscores there, which a new environment's name must keep
// to.
INSTANTIATE_TEST_SUITE_P(Environments, CommandMode, testing::Values("embedded", "docker", "k8s"),
                         [](const auto& info) { return info.param; });

}  // namespace
