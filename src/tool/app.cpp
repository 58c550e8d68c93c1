#include "tool/app.h"

#include <fmt/format.h>

#include "logs/log.h"
#include "tool/broken_pipe.h"
#include "tool/options.h"
#include "tool/where.h"

namespace tool {

namespace {

// Runs when RunCLI returns, whichever way: the operator sees the tool end and
// no background command (the port forwarding) outlives the run.
class ExitAction {
 public:
  explicit ExitAction(UserIO& uio) : uio_(uio) {}
  ~ExitAction() {
    uio_.Out().Write(ports::Stream::Out, "Exiting tool\n");
    uio_.TearDown();
  }
  ExitAction(const ExitAction&) = delete;
  ExitAction& operator=(const ExitAction&) = delete;

 private:
  UserIO& uio_;
};

}  // namespace

App::App(std::unique_ptr<UserIO> uio) : uio_(std::move(uio)) {}

App::~App() = default;

std::optional<errors::Error> App::RunCLI(std::span<const std::string> args) {
  KeepRunningOnBrokenPipe();
  ExitAction exitAction(*uio_);
  // The Config is made first so that it outlives the State: in Kubernetes the
  // tuning connection that the State owns refers to the Config's K8SConfig.
  model::Config config = model::NewConfig();
  model::State state;
  state.Out = &uio_->Out();
  state.Aids = &uio_->Aids();
  state.Stopping = [&stop = uio_->Stop()] { return stop.Requested(); };
  config = ParseArgs(state, args);

  state.Out->Write(ports::Stream::Out, "Welcome to tarn-gate tuning tool!\n");
  auto started = Init(state, config);
  state.AgentIsRunning = started.has_value();
  if (!started) return startFailure(config, started.error());

  SayWhere(state, config, uio_->Out());
  RunStages(state);
  return std::nullopt;
}

errors::Error App::startFailure(const model::Config& config, const errors::Error& cause) {
  logs::InfoLog.Print(fmt::format("Failed to initialize the tool: {}\n", cause.Plain()));
  if (!config.Env.Empty()) {
    return errors::Errorf("Tool failed to connect to {} agent\n  Check tool arguments\n  Run with -help for more info",
                          config.Env.String());
  }
  return cause;
}

void App::RunStages(model::State& state) {
  const ports::RunStop& stop = uio_->Stop();
  while (currentMenu_ != nullptr) {
    currentMenu_->Display(state);
    // The screen must reach its reader before the next answer is taken: once
    // it cannot, no answer is read and nothing more is sent.
    uio_->Out().Flush(ports::Stream::Out);
    if (stop.Requested()) return;
    auto answer = uio_->GetUserInput(currentMenu_->InputMsg());
    currentMenu_ = currentMenu_->Handle(state, answer);
  }
}

int App::EndOutput() {
  uio_->Out().Flush(ports::Stream::Out);
  const ports::RunStop& stop = uio_->Stop();
  if (!stop.Requested()) return 0;
  const std::string why = errors::Reason(stop.Cause());
  logs::WarnLog.Print("Standard output cannot be written, the tool stopped: " + why);
  if (!stop.ReaderLeft()) {
    uio_->Out().Write(ports::Stream::Err, "Cannot write to standard output: " + why + "\n");
    uio_->Out().Flush(ports::Stream::Err);
  }
  return 1;
}

std::unique_ptr<App> NewApp() { return std::make_unique<App>(NewConsoleIO()); }

}  // namespace tool
