// The real tool on a pseudo-terminal against the simulated environment: the
// pager (a recording stand-in, as PAGER or as less), colour with NO_COLOR
// and TERM, the progress line, what a save sends and sent, and the start-up
// line. On a terminal standard output and standard error arrive together in
// Outcome::out. The same sessions piped show none of it.
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "sandbox.h"
#include "scenario/environments.h"
#include "sim_env.h"

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;
using testing::Not;

using e2e::kWelcome;
const std::string kMainMenu = "\n1. View statistics\n2. Manage tuning suggestions for learning\n"
                              "3. View tuning decisions\nQ. Quit\n\n[tarn-gate] choose option:";
// The first suggestion of the all-assets list of the demo data.
const std::string kFirstId = "f3a1c9e2-5b7d-4e10-9a3c-1d2e3f4a5b61";
const std::string kLogsSeparator = "\n===================================\n";
const std::string kPagedMark = "--- paged\n";
// How the all-assets list of the demo data begins.
const std::string kAllAssetsReports =
    "\nTuning Suggestions: All Assets\n==============\nTuning Id     : 1\nAsset Id      : shop-frontend\n";

class AtTerminal : public testing::Test {
 protected:
  void SetUp() override {
    if (auto why = e2e::SimEnv::Unavailable()) GTEST_SKIP() << *why;
    sim = std::make_unique<e2e::SimEnv>();
    sim->UseScenario("embedded");
    // A pager that keeps what it reads, one section per run.
    box.Stub("recpager", "{ echo '--- paged'; cat; } >> \"$PWD/paged.txt\"");
  }

  e2e::Outcome exec(const std::string& input, const std::map<std::string, std::string>& env = {},
                    bool terminal = true, std::vector<std::string> args = {"-env", "embedded"}) {
    e2e::Run run;
    run.args = std::move(args);
    run.input = input;
    run.terminal = terminal;
    run.env["TUNING_HOST"] = sim->Host();
    for (const auto& [key, value] : env) run.env[key] = value;
    run.timeLimit = std::chrono::seconds(60);
    sim->Apply(run);
    auto outcome = box.Exec(run);
    EXPECT_EQ(outcome.setupError, "");
    EXPECT_FALSE(outcome.timedOut) << outcome.out;
    EXPECT_EQ(outcome.status, 0) << outcome.out;
    EXPECT_THAT(outcome.leftovers, testing::IsEmpty());
    return outcome;
  }

  std::string Paged() const { return test_support::ReadFile(box.work / "paged.txt"); }

  e2e::Sandbox box;
  std::unique_ptr<e2e::SimEnv> sim;
};

TEST_F(AtTerminal, ReportsAndLogsGoThroughThePagerAndTheMenuComesBack) {
  // Statistics, decided suggestions, then the logs of the first suggestion,
  // and back through its list.
  auto outcome = exec("1\n3\n2\n1\n1\n1\n1\ny\nB\nB\nb\nq\n", {{"PAGER", "recpager"}, {"NO_COLOR", "1"}});
  const std::string paged = Paged();

  const size_t stats = paged.find(kPagedMark + "\n Statistics\n==============\nAsset Id           : shop-frontend\n");
  const size_t decided = paged.find(kPagedMark + "\nLearning Events Decided\n==============\n");
  const size_t list = paged.find(kPagedMark + kAllAssetsReports);
  const size_t logs = paged.find(kPagedMark + "{\n    \"attackTypes\": \"SQL Injection, Cross Site Scripting\",\n");
  EXPECT_NE(stats, std::string::npos) << paged;
  EXPECT_LT(stats, decided);
  EXPECT_LT(decided, list);
  EXPECT_LT(list, logs);
  EXPECT_NE(paged.find("}\n" + kLogsSeparator + kPagedMark + kAllAssetsReports, logs), std::string::npos) << paged;

  // The terminal shows the menus around the pager, and none of the reports.
  const std::string& out = outcome.out;
  EXPECT_THAT(out, HasSubstr("[tarn-gate] choose option:Getting statistics...\n"));
  EXPECT_THAT(out, Not(HasSubstr(" Statistics\n")));
  EXPECT_THAT(out, Not(HasSubstr("Learning Events Decided")));
  EXPECT_THAT(out, Not(HasSubstr("\"attackTypes\"")));
  // Back from the pager, the screen again: the summary of the logs, then the menu.
  EXPECT_THAT(out, HasSubstr("Do you still want to show on screen? (y/n)\nRequests    3 from "));
  EXPECT_TRUE(out.ends_with("[tarn-gate] choose option:Exiting tool\n")) << out;
}

TEST_F(AtTerminal, ASuggestionListsReportsArePagedAndItsPickListIsNot) {
  // The all-assets list and its pick list, back; one asset's list, back; leave.
  auto outcome = exec("2\n1\n1\nB\n2\n3\nB\nb\nq\n", {{"PAGER", "recpager"}, {"NO_COLOR", "1"}});
  const std::string paged = Paged();
  EXPECT_TRUE(paged.starts_with(kPagedMark + kAllAssetsReports)) << paged;
  EXPECT_THAT(paged, HasSubstr("Attack Types  :\n- Cross Site Request Forgery\n" + kPagedMark +
                               "\nTuning Suggestions: admin/portal\n==============\nTuning Id     : 1\n"
                               "Asset Id      : admin/portal\n"));
  EXPECT_THAT(paged, Not(HasSubstr("Choose tuning suggestion")));
  EXPECT_THAT(paged, Not(HasSubstr("/api/login - High")));

  // The entries follow on the terminal, beside their prompt, and so does the
  // numbered pick list.
  const std::string& out = outcome.out;
  EXPECT_THAT(out, Not(HasSubstr("Tuning Suggestions:")));
  EXPECT_THAT(out, HasSubstr("\n1. Choose tuning suggestion to handle\nS. Save\nB. Back\n\n"
                             "[tarn-gate/tuning/All Assets] Choose option [Save]:\n1. Url           /api/login - High\n"));
  EXPECT_THAT(out, HasSubstr("\n10. Parameter name session_token - Low\nB. Back\n\n[tarn-gate/tuning] Choose Tuning ID:"));
  EXPECT_THAT(out, HasSubstr("\n1. Choose tuning suggestion to handle\nS. Save\nB. Back\n\n"
                             "[tarn-gate/tuning/admin/portal] Choose option [Save]:"));
}

TEST_F(AtTerminal, WithoutPagerLessQuitsOnOneScreenPassesColourAndKeepsTheText) {
  box.Stub("less", "echo \"less $*\" >> \"$PWD/paged.txt\"; cat >> \"$PWD/paged.txt\"");
  exec("1\nq\n", {{"TERM", "xterm"}});
  EXPECT_TRUE(Paged().starts_with("less -FRX\n\n Statistics\n")) << Paged();

  // On a dumb terminal, or with no less at all, the report is written plainly.
  fs::remove(box.work / "paged.txt");
  auto dumb = exec("1\nq\n", {{"TERM", "dumb"}});
  EXPECT_FALSE(fs::exists(box.work / "paged.txt"));
  EXPECT_THAT(dumb.out, HasSubstr("\n Statistics\n==============\n"));
}

TEST_F(AtTerminal, PagerCatOrEmptyTurnsPagingOff) {
  for (const char* pager : {"cat", ""}) {
    SCOPED_TRACE(pager);
    box.Stub("less", "echo less >> \"$PWD/paged.txt\"; cat >/dev/null");
    auto outcome = exec("3\nq\n", {{"PAGER", pager}, {"TERM", "xterm"}});
    EXPECT_THAT(outcome.out, HasSubstr("\r\033[K\nLearning Events Decided\n==============\n"));
    EXPECT_FALSE(fs::exists(box.work / "paged.txt"));
  }
}

TEST_F(AtTerminal, QuittingThePagerEarlyOnAHundredThousandRowsLosesNothing) {
  {
    std::ofstream csv(sim->Data() / "logs" / (kFirstId + ".csv"), std::ios::binary | std::ios::trunc);
    csv << "time,sourceIp,httpUriPath,matchedSample\n";
    for (int i = 0; i < 100000; ++i) csv << "2024-11-15T08:10:20Z,10.0.0." << i % 250 << ",/api/login/" << i << ",x\n";
  }
  // The operator reads five lines and quits; then decides, saves and leaves.
  // The list before and after is paged too, five lines each.
  auto outcome = exec("2\n1\n1\n1\n1\ny\n3\n2\nS\ny\nB\nb\nq\n",
                      {{"PAGER", "head -n 5 >> \"$PWD/paged.txt\""}, {"NO_COLOR", "1"}});
  EXPECT_EQ(Paged(), kAllAssetsReports +
                         "{\n    \"httpUriPath\": \"/api/login/0\",\n    \"matchedSample\": \"x\",\n"
                         "    \"sourceIp\": \"10.0.0.0\",\n    \"time\": \"2024-11-15T08:10:20Z\"\n" +
                         kAllAssetsReports);
  const std::string& out = outcome.out;
  EXPECT_THAT(out, HasSubstr("The number of logs rows is: 100001\nDo you still want to show on screen? (y/n)"
                             "\nRequests    100,000 from "));
  EXPECT_THAT(out, Not(HasSubstr("\"httpUriPath\": \"/api/login/")));  // the view went to the pager only
  EXPECT_THAT(out, Not(HasSubstr("roken pipe")));
  EXPECT_THAT(out, HasSubstr("1 decision sent to 1 asset\n"));
  EXPECT_TRUE(out.ends_with("Exiting tool\n")) << out;
  bool posted = false;
  for (const auto& r : sim->Requests()) {
    if (r.method == "POST" && r.path == "/api/v2/assets/shop-frontend/tuning") {
      posted = r.body == R"([{"id":")" + kFirstId + R"(","decision":"benign"}])";
    }
  }
  EXPECT_TRUE(posted);
}

// The suggestion screen sums up its logs above the menu at a terminal, in
// block elements where the locale is UTF-8; piped, it shows the menu alone.
TEST_F(AtTerminal, TheSuggestionScreenSumsUpItsLogs) {
  const std::string input = "2\n1\n1\n1\nB\nB\nb\nq\n";
  // Three requests an hour apart: 41 buckets of three minutes. The last
  // line is as wide as the terminal allows.
  const std::string gap(19, ' ');
  const std::string block =
      "Choose Tuning ID:\n"
      "Requests    3 from 2024-11-15T08:10:20.031Z to 2024-11-15T10:10:22.231Z\n"
      "Over time   \u2588" + gap + "\u2588" + gap + "\u2588  3m each\n"
      "Sources     2 distinct: 10.0.0.7 66.7%, 192.0.2.14 33.3%\n"
      "URLs        1 distinct: /api/login 100.0%\n"
      "Methods     2 distinct: GET 66.7%, POST 33.3%\n"
      "Parameters  2 distinct: q 66.7%, <nil> 33.3%\n"
      "Samples     3 distinct: <nil> 33.3%, he said \"hi\", then left 33.3%, shoes, r";
  auto outcome = exec(input, {{"NO_COLOR", "1"}, {"LANG", "C.UTF-8"}});
  EXPECT_THAT(outcome.out, HasSubstr(block));
  EXPECT_THAT(outcome.out, testing::ContainsRegex("Samples .*\n\n1. View logs\n"));

  auto ascii = exec(input, {{"NO_COLOR", "1"}});
  EXPECT_THAT(ascii.out, HasSubstr("\nOver time   #" + gap + "#" + gap + "#  3m each\n"));

  // Piped, leaving the tuning screens asks even with nothing to lose.
  auto piped = exec("2\n1\n1\n1\nB\nB\nb\ny\nq\n", {{"LANG", "C.UTF-8"}}, false);
  EXPECT_THAT(piped.out, Not(HasSubstr("Requests ")));
  EXPECT_THAT(piped.out, HasSubstr("B. Back\n\n\n1. View logs\n"));
}

// A compound $PAGER keeps a shell between the tool and the pager. The quit
// key ends that shell, while the pager, which handles the key as less does,
// still has the screen: the menu comes back only once the pager has ended.
TEST_F(AtTerminal, QuitKeyWithACompoundPagerReturnsOnceThePagerHasEnded) {
  box.Stub("keypager", "trap '' QUIT INT; echo 'pager reading'; cat >/dev/null; sleep 1; echo 'pager ended'");
  e2e::Run run;
  run.args = {"-env", "embedded"};
  run.terminal = true;
  run.input = "1\n";
  run.env["TUNING_HOST"] = sim->Host();
  run.env["PAGER"] = "keypager; :";
  run.signalWhen = "pager reading";
  run.signal = SIGQUIT;
  run.inputAfterSignal = "q\n";
  run.timeLimit = std::chrono::seconds(30);
  sim->Apply(run);
  auto outcome = box.Exec(run);
  ASSERT_EQ(outcome.setupError, "");
  ASSERT_TRUE(outcome.signalled) << outcome.out;
  EXPECT_FALSE(outcome.timedOut) << outcome.out;
  EXPECT_EQ(outcome.status, 0) << outcome.out;
  const size_t ended = outcome.out.find("pager ended\n");
  ASSERT_NE(ended, std::string::npos) << outcome.out;
  // The menu's prompt comes again only after the pager's last word.
  const size_t prompt = outcome.out.find("[tarn-gate] choose option:", outcome.out.find("pager reading"));
  EXPECT_LT(ended, prompt) << outcome.out;
  EXPECT_THAT(outcome.leftovers, testing::IsEmpty());
}

TEST_F(AtTerminal, ColourFollowsNoColorAndTerm) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> env;
    bool coloured;
  };
  const std::vector<Case> cases = {
      {"TERM set, NO_COLOR unset", {{"TERM", "xterm"}}, true},
      {"an empty NO_COLOR", {{"TERM", "xterm"}, {"NO_COLOR", ""}}, true},
      {"NO_COLOR=1", {{"TERM", "xterm"}, {"NO_COLOR", "1"}}, false},
      {"TERM=dumb", {{"TERM", "dumb"}}, false},
      {"no TERM", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto env = c.env;
    env["PAGER"] = "cat";
    auto outcome = exec("2\n1\nB\nb\nq\n", env);
    const std::string critical = "Severity      : \033[1;31mCritical\033[0m\n";
    const std::string high = "Severity      : \033[33mHigh\033[0m\n";
    if (c.coloured) {
      EXPECT_THAT(outcome.out, HasSubstr(critical));
      EXPECT_THAT(outcome.out, HasSubstr(high));
    } else {
      EXPECT_THAT(outcome.out, HasSubstr("Severity      : Critical\n"));
      EXPECT_THAT(outcome.out, Not(HasSubstr("\033[0m")));
    }
  }
}

TEST_F(AtTerminal, ProgressShowsOnTheTerminalOnlyAndIsErased) {
  auto outcome = exec("1\n2\nb\nq\n", {{"PAGER", "cat"}});
  EXPECT_THAT(outcome.out, HasSubstr("Getting statistics...\n\rFetching statistics: 0/4 assets\033[K"
                                     "\rFetching statistics: 1/4 assets\033[K"));
  EXPECT_THAT(outcome.out, HasSubstr("\rFetching statistics: 4/4 assets\033[K\r\033[K\n Statistics\n"));
  EXPECT_THAT(outcome.out, HasSubstr("\rFetching suggestions: 4/4 assets\033[K\r\033[K\n1. Show tuning"));

  auto piped = exec("1\n2\nb\ny\nq\n", {{"PAGER", "recpager"}, {"TERM", "xterm"}}, false);
  EXPECT_THAT(piped.err, Not(HasSubstr("Fetching")));
  EXPECT_THAT(piped.out, Not(HasSubstr("\033")));
  EXPECT_THAT(piped.out, HasSubstr("\n Statistics\n"));
  EXPECT_FALSE(fs::exists(box.work / "paged.txt"));
}

// The command mode shows the menus' progress line when standard error is a
// terminal, and only then; the report itself stays as it is.
TEST_F(AtTerminal, CommandsShowProgressOnStandardErrorAtATerminal) {
  const std::vector<std::string> stats = {"-env", "embedded", "stats", "-o", "json"};
  auto outcome = exec("", {{"PAGER", "recpager"}, {"TERM", "xterm"}}, true, stats);
  EXPECT_THAT(outcome.out, HasSubstr("\rFetching statistics: 0/4 assets\033[K"));
  EXPECT_THAT(outcome.out, HasSubstr("\rFetching statistics: 4/4 assets\033[K\r\033[K[\n  {\n    \"assetId\": "));
  EXPECT_FALSE(fs::exists(box.work / "paged.txt"));

  auto piped = exec("", {{"PAGER", "recpager"}, {"TERM", "xterm"}}, false, stats);
  EXPECT_EQ(piped.err, "");
  EXPECT_TRUE(piped.out.starts_with("[\n  {\n    \"assetId\": \"shop-frontend\"")) << piped.out;
}

TEST_F(AtTerminal, DecisionsSaySavedOrNotAndLeavingNamesWhatIsLost) {
  auto outcome = exec(
      // Decide the first suggestion, save from its screen; back out with no
      // warning. Then decide another one (the saved one is no longer
      // offered, so the second is now redirect_to) and try to leave.
      "2\n1\n1\n1\n3\n2\nS\ny\nB\nb\n"
      "2\n1\n1\n2\n3\nmalicious\nB\nB\nb\ny\nq\n",
      {{"NO_COLOR", "1"}, {"PAGER", "cat"}});
  const std::string& out = outcome.out;
  EXPECT_THAT(out, HasSubstr("Choose Decision:/api/login: benign (not saved yet)\n"));
  EXPECT_THAT(out, HasSubstr("Choose option [Save]:Decisions to send:\n  shop-frontend: 1 benign\n"
                             "Do you want to apply now? (y/n)"));
  EXPECT_THAT(out, HasSubstr("\r\033[K1 decision sent to 1 asset\n\nTuning Suggestions: All Assets\n"));
  // Right after the save, Back from the tuning screen leaves at once.
  EXPECT_THAT(out, HasSubstr("[tarn-gate/tuning] Choose option:" + kMainMenu));
  EXPECT_THAT(out, HasSubstr("Choose Decision:redirect_to: malicious (not saved yet)\n"));
  EXPECT_THAT(out, HasSubstr("[tarn-gate/tuning] Choose option:1 unsaved decision will be lost.\n"
                             "Warning: changes won't be saved Do you want to quit anyway? (y/n)" + kMainMenu));
}

TEST_F(AtTerminal, StartUpSaysWhereTheToolIs) {
  const std::string log = "; log /var/log/vesk_agent/tarn-gate-tool.log\n";
  auto embedded = exec("q\n");
  EXPECT_TRUE(embedded.out.starts_with(kWelcome + "Embedded: agent on this host; tuning service " + sim->Host() +
                                       "; 4 assets" + log + kMainMenu))
      << embedded.out;

  sim->UseScenario("docker");
  auto docker = exec("q\n", {}, true, {"-env", "docker", "-agent", "demo-agent", "-tuning-host", sim->Host()});
  EXPECT_THAT(docker.out, HasSubstr(kWelcome + "Docker: agent container demo-agent; tuning service " + sim->Host() +
                                    "; 4 assets" + log));

  sim->UseScenario("k8s");
  auto k8s = exec("q\n", {}, true, {"-env", "k8s"});
  EXPECT_THAT(k8s.out, HasSubstr(std::string("Kubernetes: agent pod ") + sim::kAgentPod + " in namespace " +
                                 e2e::kSimNamespace + "; tuning service pod " + sim::kTuningPod +
                                 " on localhost:9999 (forwarded); 4 assets" + log));

  // Nothing listens where the service should be (in the service's network
  // namespace, only its own port is open): the line says so, and why.
  sim->UseScenario("embedded");
  auto unreachable = exec("q\n", {{"TUNING_HOST", "127.0.0.1:9"}});
  EXPECT_TRUE(unreachable.out.starts_with(kWelcome + "Embedded: agent on this host; tuning service 127.0.0.1:9 cannot "
                                          "be reached: connection refused; 4 assets" + log + kMainMenu))
      << unreachable.out;

  // Piped, start-up says nothing more.
  auto piped = exec("q\n", {}, false);
  EXPECT_EQ(piped.out, kWelcome + "\n1. View statistics\n2. Manage tuning suggestions for learning\n"
                                  "3. View tuning decisions\nQ. Quit\n\nExiting tool\n");
  EXPECT_EQ(piped.err, "[tarn-gate] choose option:");
}

}  // namespace
