// The sandbox itself: a run that overstays its time limit ends with all it
// started, and what the tool writes stays in the sandbox.
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "sandbox.h"

namespace {

namespace fs = std::filesystem;

// Whether some process on the machine has token in its command line.
bool processWith(const std::string& token) {
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::string pid = entry.path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string cmdline = test_support::ReadFile(entry.path() / "cmdline");
    if (cmdline.find(token) != std::string::npos) return true;
  }
  return false;
}

TEST(Sandbox, TimeLimitEndsEverythingTheRunStarted) {
  if (auto why = e2e::Sandbox::Unavailable()) GTEST_SKIP() << *why;
  e2e::Sandbox box;
  const std::string token = "4242.125";  // an unusual sleep length marks the stand-in's process
  box.Stub("helm", "sleep " + token);
  e2e::Run run;
  run.timeLimit = std::chrono::milliseconds(1500);
  auto outcome = box.Exec(run);
  EXPECT_TRUE(outcome.timedOut);
  EXPECT_EQ(outcome.out, "Welcome to tarn-gate tuning tool!\n");
  EXPECT_FALSE(processWith(std::string("sleep\0", 6) + token));
}

TEST(Sandbox, ToolWritesIntoTheSandboxAndRunsWhereItIsTold) {
  if (auto why = e2e::Sandbox::Unavailable()) GTEST_SKIP() << *why;
  const bool hadEtcQv = fs::exists("/etc/qv");
  e2e::Sandbox box;
  box.Stub("helm", "pwd >&2; echo \"$TUNING_HOST\" >&2; exit 1");
  box.Stub("docker", "exit 1");
  box.Stub("veskctl", "exit 1");
  fs::create_directories(box.root / "elsewhere");
  e2e::Run run;
  run.cwd = (box.root / "elsewhere").string();
  run.env = {{"TUNING_HOST", "127.0.0.1:7777"}};
  auto outcome = box.Exec(run);
  EXPECT_EQ(outcome.status, 1);  // no environment found: a failed start
  std::string log = box.ReadLog();
  EXPECT_NE(log.find("err: " + run.cwd + "\\n127.0.0.1:7777\n"), std::string::npos) << log;
  EXPECT_FALSE(fs::exists("/etc/qv/conf"));
  EXPECT_EQ(fs::exists("/etc/qv"), hadEtcQv);  // the machine's /etc is never written
}

// What the tool leaves running is listed, and ends with the sandbox.
TEST(Sandbox, ReportsLeftovers) {
  if (auto why = e2e::Sandbox::Unavailable()) GTEST_SKIP() << *why;
  e2e::Sandbox box;
  const std::string token = "4242.375";
  box.Stub("helm", "(sleep " + token + " >/dev/null 2>&1 &); exit 1");
  box.Stub("docker", "exit 1");
  box.Stub("veskctl", "exit 1");
  auto outcome = box.Exec(e2e::Run{});
  EXPECT_EQ(outcome.status, 1);  // a failed start
  EXPECT_THAT(outcome.leftovers, testing::ElementsAre("sleep " + token));
  EXPECT_FALSE(processWith(std::string("sleep\0", 6) + token));
}

// A signal reaches the tool waiting at its prompt; with no background command
// started, the signal's default action ends it.
TEST(Sandbox, SignalsTheToolOnItsOutput) {
  if (auto why = e2e::Sandbox::Unavailable()) GTEST_SKIP() << *why;
  e2e::Sandbox box;
  box.WritePolicy(R"({"rulebase":{"rulesConfig":[{"assetId":"a1"}]}})");
  e2e::Run run;
  run.args = {"-env", "embedded"};
  run.signalWhen = "Q. Quit\n";
  run.signal = SIGINT;
  auto outcome = box.Exec(run);
  EXPECT_TRUE(outcome.signalled);
  EXPECT_FALSE(outcome.timedOut);
  EXPECT_EQ(outcome.signal, SIGINT);
  EXPECT_THAT(outcome.leftovers, testing::IsEmpty());
}

// On a terminal the tool leads its own session: the interrupt key reaches
// it, standard error (the prompt) shares the screen, and a hang-up, a typed
// quit or a SIGKILL from outside ends it as the table says.
struct TerminalCase {
  const char* name;
  int signal;
  int endedBy;  // the signal that ended the tool
};

class SandboxTerminal : public testing::TestWithParam<TerminalCase> {};

TEST_P(SandboxTerminal, DeliversTheSignalAsATerminalWould) {
  if (auto why = e2e::Sandbox::Unavailable()) GTEST_SKIP() << *why;
  e2e::Sandbox box;
  box.WritePolicy(R"({"rulebase":{"rulesConfig":[{"assetId":"a1"}]}})");
  e2e::Run run;
  run.args = {"-env", "embedded"};
  run.terminal = true;
  run.signalWhen = "[tarn-gate] choose option:";
  run.signal = GetParam().signal;
  auto outcome = box.Exec(run);
  EXPECT_EQ(outcome.setupError, "");
  EXPECT_TRUE(outcome.signalled);
  EXPECT_FALSE(outcome.timedOut);
  EXPECT_EQ(outcome.signal, GetParam().endedBy);
  EXPECT_THAT(outcome.out, testing::HasSubstr("Q. Quit\n\n[tarn-gate] choose option:"));
  EXPECT_THAT(outcome.leftovers, testing::IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Keys, SandboxTerminal,
                         testing::Values(TerminalCase{"InterruptKey", SIGINT, SIGINT},
                                         TerminalCase{"QuitKey", SIGQUIT, SIGQUIT},
                                         TerminalCase{"HangUp", SIGHUP, SIGHUP},
                                         TerminalCase{"Kill", SIGKILL, SIGKILL}),
                         [](const auto& info) { return std::string(info.param.name); });

// Input typed on the terminal is read line by line, and its end (Ctrl-D)
// is the end of input.
TEST(Sandbox, TerminalInputEndsWithItsEndOfFileKey) {
  if (auto why = e2e::Sandbox::Unavailable()) GTEST_SKIP() << *why;
  e2e::Sandbox box;
  box.WritePolicy(R"({"rulebase":{"rulesConfig":[{"assetId":"a1"}]}})");
  e2e::Run run;
  run.args = {"-env", "embedded"};
  run.terminal = true;
  run.input = "x\n";
  auto outcome = box.Exec(run);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_THAT(outcome.out, testing::HasSubstr("This option is Invalid!\n"));
  EXPECT_THAT(outcome.out, testing::HasSubstr("Can't read user answer EOF"));
}

// A port that a listener still holds when the tool ended is reported.
TEST(Sandbox, ReportsPortsStillTaken) {
  if (auto why = e2e::Sandbox::Unavailable()) GTEST_SKIP() << *why;
  e2e::Sandbox box;
  box.Stub("helm", "exit 1");
  box.Stub("docker", "exit 1");
  box.Stub("veskctl", "exit 1");
  e2e::Run run;
  run.holdPorts = {9997};
  run.checkPorts = {9999, 9997};
  auto outcome = box.Exec(run);
  EXPECT_EQ(outcome.status, 1);  // a failed start
  EXPECT_THAT(outcome.busyPorts, testing::ElementsAre(9997));
}

}  // namespace
