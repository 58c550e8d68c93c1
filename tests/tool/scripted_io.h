// A stand-in for the terminal and the shell: answers come from a list, command
// lines are recorded and answered by the first rule whose text they contain.
#pragma once

#include <cstdio>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/log_capture.h"
#include "support/recording_output.h"
#include <unistd.h>
#include "logs/log.h"
#include "tool/user_io.h"

namespace tool_test {

inline ports::ShellResult ok(std::string out) { return {std::nullopt, std::move(out), ""}; }
inline ports::ShellResult failed(std::string errOut, std::string status = "exit status 1") {
  return {errors::Error::Foreign(std::move(status)), "", std::move(errOut)};
}

class ScriptedIO : public tool::UserIO {
 public:
  std::deque<std::string> answers;
  std::vector<std::pair<std::string, ports::ShellResult>> rules;  // (part of the command, result)
  std::vector<std::string> prompts;
  std::vector<std::string> commands;
  int tearDowns = 0;

  void on(std::string part, ports::ShellResult result) { rules.emplace_back(std::move(part), std::move(result)); }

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
  ports::ShellResult ShellCmd(std::string_view command) override {
    commands.emplace_back(command);
    for (const auto& [part, result] : rules) {
      if (command.find(part) != std::string_view::npos) return result;
    }
    return failed("sh: 1: not scripted", "exit status 127");
  }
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
