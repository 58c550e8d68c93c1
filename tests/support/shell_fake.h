// A stand-in for the shell: it records every command line and answers from
// a script. It is the shell of the tuning connections and of the agent
// getters alike; the tool's scripted terminal hands its commands to one.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "agent/shell_access.h"
#include "errors/error.h"
#include "ports/background.h"
#include "ports/shell_result.h"
#include "support/shell_results.h"
#include "tuning/shell_access.h"

namespace test_support {

class FakeShell : public tuning::IO, public agent::IO {
 public:
  using Handler = std::function<ports::ShellResult(const std::string& command)>;
  using BackgroundHandler = std::function<ports::BackgroundStart(const std::string& command)>;

  FakeShell() = default;
  // A shell that answers every command nothing else answers with fallback.
  explicit FakeShell(ports::ShellResult fallback) : otherwise(std::move(fallback)) {}

  // A command is answered by onShell when it is set; else by the first rule
  // whose text the command holds; else by the next of replies; else by
  // otherwise. With none of them the command was not expected: the test fails.
  Handler onShell;
  std::vector<std::pair<std::string, ports::ShellResult>> rules;
  std::deque<ports::ShellResult> replies;
  std::optional<ports::ShellResult> otherwise;
  BackgroundHandler onBackground;  // background commands start as nothing when unset

  std::vector<std::string> commands;    // every command line, in order
  std::vector<std::string> background;  // every background command line

  void On(std::string part, ports::ShellResult result) { rules.emplace_back(std::move(part), std::move(result)); }

  ports::ShellResult ShellCmd(std::string_view command) override {
    commands.emplace_back(command);
    if (onShell) return onShell(commands.back());
    for (const auto& [part, result] : rules) {
      if (command.find(part) != std::string_view::npos) return result;
    }
    if (!replies.empty()) {
      ports::ShellResult r = std::move(replies.front());
      replies.pop_front();
      return r;
    }
    if (otherwise) return *otherwise;
    ADD_FAILURE() << "unexpected command: " << command;
    return Failed("", "unexpected");
  }
  ports::BackgroundStart ShellCmdBackground(std::string_view command) override {
    background.emplace_back(command);
    return onBackground ? onBackground(background.back()) : ports::BackgroundStart{};
  }
};

}  // namespace test_support
