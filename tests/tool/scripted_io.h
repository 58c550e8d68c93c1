// A stand-in for the terminal and the shell: answers come from a list; the
// shell is the tests' one shell fake, whose command lines (background ones
// too, in order) are recorded and answered by the first rule whose text they
// contain.
#pragma once

#include <cstdio>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/log_capture.h"
#include "support/recording_output.h"
#include "support/shell_fake.h"
#include "support/shell_results.h"
#include <unistd.h>
#include "logs/log.h"
#include "tool/user_io.h"

namespace tool_test {

using test_support::Failed;
using test_support::Ok;

class ScriptedIO : public tool::UserIO {
 public:
  ScriptedIO() { shell.otherwise = Failed("sh: 1: not scripted", "exit status 127"); }

  std::deque<std::string> answers;
  std::vector<std::string> prompts;
  test_support::FakeShell shell;
  std::vector<std::string>& commands = shell.commands;
  int tearDowns = 0;

  void on(std::string part, ports::ShellResult result) { shell.On(std::move(part), std::move(result)); }

  std::string GetUserInput(std::string_view prompt) override {
    prompts.emplace_back(prompt);
    if (answers.empty()) {
      ADD_FAILURE() << "no answer left for prompt " << prompt;
      return "Q";
    }
    std::string answer = answers.front();
    answers.pop_front();
    return answer;
  }
  ports::ShellResult ShellCmd(std::string_view command) override { return shell.ShellCmd(command); }
  ports::BackgroundStart ShellCmdBackground(std::string_view command) override {
    commands.emplace_back(command);
    return {};
  }
  void TearDown() override { ++tearDowns; }
  ports::Output& Out() override { return output; }
  ports::RunStop& Stop() override { return stop; }

  RecordingOutput output;  // what the run wrote to the terminal
  ports::RunStop stop;      // raised by a test as a failed output would
};

using test_support::LogCapture;

inline const std::string kPolicy =
    R"({"rulebase":{"rulesConfig":[{"assetId":"asset-1/","priority":1},{"assetId":"asset-2"}]}})";
inline const std::string kPolicyCat = "cat /etc/qv/conf/rules/rules.policy";

}  // namespace tool_test
