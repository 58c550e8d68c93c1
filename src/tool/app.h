// The application object: the run's stage loop and everything it stands on.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>

#include "errors/error.h"
#include "model/config.h"
#include "model/env_type.h"
#include "model/interfaces.h"
#include "model/state.h"
#include "tool/user_io.h"

namespace tool {

class App {
 public:
  explicit App(std::unique_ptr<UserIO> uio);
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // Parses the command line (args without the program name), initialises and
  // runs the stage loop until the operator quits. The exit action ("Exiting
  // tool" and the teardown of background commands) runs on every return.
  std::optional<errors::Error> RunCLI(std::span<const std::string> args);

  // The command mode: when a word follows the global options, runs that
  // command without menus or prompts and returns its exit status (2 for a
  // word that is no command); returns nothing when the menus are to run (no
  // word at all, or -help, -version or a malformed global option, which
  // RunCLI answers as it always has).
  std::optional<int> RunCommand(std::span<const std::string> args);

  // The steps of RunCLI, open for tests.

  // Makes the main menu the first stage, settles the environment (detecting
  // it when the command line did not name one), wires the tuning connection
  // and the agent getter for it and loads the asset IDs into the state.
  errors::Status Init(model::State& state, model::Config& config);
  // Init without the main menu: the environment, the connection, the agent
  // getter and the asset IDs. The command mode starts with this alone.
  errors::Status Wire(model::State& state, model::Config& config);
  // Shows the current stage, reads one answer, hands it over, until a stage
  // returns none.
  void RunStages(model::State& state);
  // Kubernetes, then Docker, then embedded; the first probe that succeeds wins.
  model::EnvType DetectEnv();
  bool IsKubernetesEnv();
  bool IsDockerEnv();
  bool IsEmbeddedEnv();

  const model::StagePtr& CurrentMenu() const { return currentMenu_; }
  void SetCurrentMenu(model::StagePtr stage) { currentMenu_ = std::move(stage); }
  model::AgentGetter* Getter() const { return getter_.get(); }
  // The run's output port, for the report of a failed run.
  ports::Output& Out() { return uio_->Out(); }
  // Flushes standard output and returns the status of the menus' run: 0, or
  // 1 when standard output could not be written. That failure is said on
  // standard error and in the log, except for a reader that has simply gone
  // ("| head"): that ends the run without a word.
  int EndOutput();

 private:
  // The current stage, the one thing that keeps the screens of the run alive
  // (with what each screen keeps in turn).
  model::StagePtr currentMenu_;
  std::unique_ptr<UserIO> uio_;
  std::unique_ptr<model::AgentGetter> getter_;
  // Why the start failed, as the operator is told: the connection failure
  // for a known environment, the detection failure otherwise.
  static errors::Error startFailure(const model::Config& config, const errors::Error& cause);
};

// An App on the terminal and /bin/sh of this process.
std::unique_ptr<App> NewApp();

}  // namespace tool
