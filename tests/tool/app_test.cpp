// The run as a whole: the stage loop, the exit action and the failed start.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "scripted_io.h"
#include "tool/app.h"

namespace {

using tool_test::LogCapture;
using tool_test::ScriptedIO;

// A stage that logs what the loop does with it.
class StubStage : public model::MenuStage {
 public:
  // The trace is kept by reference so that several stages can write into one list and show their
  // order among each other. It must outlive them.
  StubStage(std::string prompt, std::vector<std::string>& trace) : prompt_(std::move(prompt)), trace_(trace) {}
  std::vector<model::StagePtr> nexts;  // handed out one per answer
  // Runs after the display line is logged, so whatever it adds to the trace follows that line.
  std::function<void()> onDisplay;

  void Display(model::State& state) override {
    trace_.push_back("display " + prompt_ + (state.AgentIsRunning ? " running" : ""));
    if (onDisplay) onDisplay();
  }
  model::StagePtr Handle(model::State&, const std::string& answer) override {
    trace_.push_back("handle " + prompt_ + " " + answer);
    // Once the list is used up the answer is null, which ends the loop. A stage with no nexts
    // therefore ends it at its first answer.
    return turn_ < nexts.size() ? nexts[turn_++] : nullptr;
  }
  // The method is const but may still log, because the constness does not reach the vector behind
  // the reference.
  std::string InputMsg() const override {
    trace_.push_back("prompt " + prompt_);
    return prompt_;
  }

 private:
  std::string prompt_;
  std::vector<std::string>& trace_;
  size_t turn_ = 0;
};

// A stage the test owns; the loop only points at it.
model::StagePtr unowned(model::MenuStage& stage) { return model::StagePtr(model::StagePtr(), &stage); }

TEST(StageLoop, ShowsAsksAndHandsOverUntilNoStageIsLeft) {
  auto io = std::make_unique<ScriptedIO>();
  // Taken before the App receives the IO, since the moved pointer is null afterwards. It may be
  // used as long as the App lives.
  ScriptedIO* script = io.get();
  script->answers = {"1", "2", "3", "4"};
  tool::App app(std::move(io));
  std::vector<std::string> trace;
  StubStage a("A", trace), b("B", trace);
  // The two lists make the path A, B, A, B and then null, which uses up exactly the four answers.
  // Coming back to A must go on with its second entry.
  a.nexts = {unowned(b), unowned(b)};
  b.nexts = {unowned(a), nullptr};
  model::State state;
  // Shows up as "running" in the display lines, which proves that the loop passes on the caller's
  // state.
  state.AgentIsRunning = true;
  app.SetCurrentMenu(unowned(a));
  app.RunStages(state);

  EXPECT_EQ(trace, (std::vector<std::string>{"display A running", "prompt A", "handle A 1", "display B running",
                                             "prompt B", "handle B 2", "display A running", "prompt A", "handle A 3",
                                             "display B running", "prompt B", "handle B 4"}));
  EXPECT_EQ(script->prompts, (std::vector<std::string>{"A", "B", "A", "B"}));
  EXPECT_TRUE(script->answers.empty());
  EXPECT_EQ(app.CurrentMenu(), nullptr);
  EXPECT_EQ(script->tearDowns, 0);  // the exit action belongs to RunCLI
}

// The loop is what keeps the current stage alive, and only that one: a stage
// left behind, which nothing else holds, is freed when the next is shown.
TEST(StageLoop, LetsGoOfAStageWhenItMovesOn) {
  auto io = std::make_unique<ScriptedIO>();
  io->answers = {"1", "2"};
  tool::App app(std::move(io));
  std::vector<std::string> trace;
  std::weak_ptr<model::MenuStage> first;
  // Kept outside the block, so the test still holds B after the loop has let go of it.
  auto second = std::make_shared<StubStage>("B", trace);
  {
    // When the block ends the test gives up its own pointer to A, and the App is then the only
    // holder. The weak pointer can watch A without keeping it alive.
    auto a = std::make_shared<StubStage>("A", trace);
    a->nexts = {second};
    first = a;
    app.SetCurrentMenu(a);
  }
  // Looks at A while B is being displayed. "A freed" right after "display B" means that the loop
  // dropped A before it showed B, not at some later point.
  second->onDisplay = [&] { trace.push_back(first.expired() ? "A freed" : "A held"); };
  model::State state;
  app.RunStages(state);
  EXPECT_EQ(trace, (std::vector<std::string>{"display A", "prompt A", "handle A 1", "display B", "A freed",
                                             "prompt B", "handle B 2"}));
}

const std::string kMainScreen =
    "\n1. View statistics\n2. Manage tuning suggestions for learning\n3. View tuning decisions\nQ. Quit\n\n";

// The word is accepted in small letters only: "QUIT" gets the invalid line and the whole menu
// again, so the screen appears twice, and "quit" then leaves.
TEST(RunCLI, QuitAfterAnInvalidAnswer) {
  auto io = std::make_unique<ScriptedIO>();
  ScriptedIO* script = io.get();
  // Start-up reads the agent's policy with this command, so without a good reply the run would
  // fail before the first menu.
  script->on(tool_test::kPolicyCat, tool_test::Ok(tool_test::kPolicy));
  script->answers = {"QUIT", "quit"};
  tool::App app(std::move(io));
  std::vector<std::string> args = {"-env", "embedded"};
  std::optional<errors::Error> err;
  err = app.RunCLI(args);
  const std::string out = script->output.out;

  EXPECT_FALSE(err.has_value());
  EXPECT_EQ(out, "Welcome to tarn-gate tuning tool!\n" + kMainScreen + "This option is Invalid!\n" + kMainScreen +
                     "Exiting tool\n");
  EXPECT_EQ(script->prompts, (std::vector<std::string>{"[tarn-gate] choose option:", "[tarn-gate] choose option:"}));
  EXPECT_EQ(script->commands, std::vector<std::string>{tool_test::kPolicyCat});  // -env given: no probe
  EXPECT_EQ(script->tearDowns, 1);
}

struct FailedStart {
  std::string name;
  std::vector<std::string> args;
  std::string report;     // the error RunCLI returns, plain form
  std::string logged;     // part of the log line with the cause
  // Zero wherever the arguments already settle the environment, and 3 when each probe had to be
  // tried.
  size_t probes;          // detection command lines run
};

TEST(RunCLI, FailedStartIsReportedAfterTheExitLine) {
  // With no arguments all three probes run and fail. In the Docker row the stderr text loses its
  // line end and is joined to the exit status. In the last row -namespace stands without -env and
  // is enough to choose Kubernetes, so nothing is probed.
  const std::vector<FailedStart> cases = {
      {"no environment found", {}, "Failed to detect environment. Rerun the tool with -env flag",
       "Failed to initialize the tool: Failed to detect environment. Rerun the tool with -env flag\n", 3},
      {"docker agent unreachable", {"-env", "docker", "-agent", "box"},
       "Tool failed to connect to Docker agent\n  Check tool arguments\n  Run with -help for more info",
       "Failed to initialize the tool: failed to get agent rules policy from agent. stderr: no such container: box"
       ": exit status 1",
       0},
      {"namespace forces kubernetes", {"-namespace", "ns1", "-agent", "pod1"},
       "Tool failed to connect to Kubernetes agent\n  Check tool arguments\n  Run with -help for more info",
       "Failed to initialize the tool: exit status 1", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto io = std::make_unique<ScriptedIO>();
    ScriptedIO* script = io.get();
    // Replies are chosen by a part of the command line. The first three make the probes fail and
    // the last two make the agent's policy unreadable, and one set serves all rows.
    script->on("helm list", tool_test::Failed("sh: 1: helm: not found\n", "exit status 127"));
    script->on("docker ps", tool_test::Failed(""));
    script->on("veskctl", tool_test::Failed(""));
    script->on("docker exec", tool_test::Failed("no such container: box\n"));
    script->on("kubectl -n", tool_test::Failed("pods \"pod1\" not found\n"));
    tool::App app(std::move(io));
    // Has to be in place before RunCLI, which writes the lines searched for below.
    LogCapture log;
    std::optional<errors::Error> err;
    err = app.RunCLI(c.args);
    const std::string out = script->output.out;

    // Stops the case here, as the next line reads through the optional.
    ASSERT_TRUE(err.has_value());
    EXPECT_EQ(err->Plain(), c.report);
    // Only the two ends of the output are fixed, because what is printed between them differs from
    // row to row.
    EXPECT_TRUE(out.starts_with("Welcome to tarn-gate tuning tool!\n")) << out;
    EXPECT_TRUE(out.ends_with("Exiting tool\n")) << out;
    // A failed start must not reach the stage loop, so nothing is asked, yet the exit action still
    // runs once.
    EXPECT_TRUE(script->prompts.empty());
    EXPECT_EQ(script->tearDowns, 1);
    EXPECT_NE(log.Text().find("INFO: "), std::string::npos);
    EXPECT_NE(log.Text().find(c.logged), std::string::npos) << log.Text();
    size_t probes = 0;
    for (const auto& cmd : script->commands) {
      // Matches the beginning of the command, so "docker exec", which reads the policy, is not
      // counted as a probe.
      if (cmd.starts_with("helm") || cmd.starts_with("docker ps") || cmd.starts_with("veskctl")) ++probes;
    }
    EXPECT_EQ(probes, c.probes);
  }
}

}  // namespace
