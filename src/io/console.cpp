#include "io/console.h"

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "io/background.h"
#include "io/line_reader.h"
#include "io/registry.h"
#include "io/signal_relay.h"
#include "io/run_shell.h"
#include "io/terminal.h"
#include "io/wait_group.h"
#include "logs/log.h"
#include "text/ascii.h"

namespace io {

namespace {

// Closing the terminal sends the tool SIGHUP and ends its input at once. The
// signal, not the end of input, decides how the tool ends: its watchers stop
// the background commands and end the process, which takes a moment. Only
// if that does not happen does the end of input stop the tool.
constexpr auto kSignalledEndPatience = std::chrono::seconds(5);

// The starter's view of one background command. It does not keep the
// command alive: the adapter does, until it is destroyed.
class Started final : public ports::BackgroundProcess {
 public:
  explicit Started(std::weak_ptr<BackgroundCommand> command) : command_(std::move(command)) {}
  bool Running() override {
    auto c = command_.lock();
    return c && !c->Ended();
  }
  std::string Out() override {
    auto c = command_.lock();
    return c ? c->Out() : std::string();
  }
  std::string ErrOut() override {
    auto c = command_.lock();
    return c ? c->ErrOut() : std::string();
  }
  void Stop() override {
    if (auto c = command_.lock()) {
      c->Cancel();
      c->Join();
    }
  }

 private:
  std::weak_ptr<BackgroundCommand> command_;
};

}  // namespace

struct Console::Impl {
  Impl(ports::Output& o, int inFd, std::chrono::milliseconds limit) : out(o), reader(inFd), commandLimit(limit) {}
  explicit Impl(int inFd) : ownTerminal(std::make_unique<Terminal>()), out(*ownTerminal), reader(inFd) {}

  std::unique_ptr<Terminal> ownTerminal;  // only when no port was handed in
  ports::Output& out;
  LineReader reader;
  std::chrono::milliseconds commandLimit = kCommandTimeLimit;
  // One cancel action for each background command, in the order of starting.
  std::vector<std::function<void()>> runningProcCancellation;
  std::vector<std::shared_ptr<BackgroundCommand>> commands;
  // Live watchers; TearDown waits until it is zero.
  WaitGroup wg;
};

Console::Console(ports::Output& out, int in_fd, std::chrono::milliseconds commandLimit)
    : impl_(std::make_unique<Impl>(out, in_fd, commandLimit)) {
  InstallFatalHook();
}

Console::Console(int in_fd) : impl_(std::make_unique<Impl>(in_fd)) { InstallFatalHook(); }

Console::~Console() {
  TearDown();
  for (auto& command : impl_->commands) UnregisterBackgroundCommand(command.get());
}

std::string Console::GetUserInput(std::string_view prompt) {
  // The menu goes to standard output and must be on screen before the prompt.
  impl_->out.Flush(ports::Stream::Out);
  impl_->out.Write(ports::Stream::Err, prompt);
  impl_->out.Flush(ports::Stream::Err);
  auto line = impl_->reader.ReadLine();
  if (!line) {
    if (StopSignalSeen()) std::this_thread::sleep_for(kSignalledEndPatience);
    logs::LogFatal("Can't read user answer " + line.error().Detailed());
  }
  return std::string(text::TrimSpace(*line));
}

ports::ShellResult Console::ShellCmd(std::string_view command) { return RunShell(command, impl_->commandLimit); }

ports::BackgroundStart Console::ShellCmdBackground(std::string_view command) {
  ports::BackgroundStart result;
  auto started = BackgroundCommand::Start(command);
  if (!started) {
    result.err = started.error();
    return result;
  }
  std::shared_ptr<BackgroundCommand> cmd = *started;
  impl_->runningProcCancellation.emplace_back([weak = std::weak_ptr(cmd)] {
    if (auto c = weak.lock()) c->Cancel();
  });
  impl_->commands.push_back(cmd);
  RegisterBackgroundCommand(cmd);
  impl_->wg.Add();
  cmd->Watch([wg = &impl_->wg] { wg->Done(); });
  result.process = std::make_shared<Started>(cmd);
  return result;
}

void Console::TearDown() {
  for (auto& cancel : impl_->runningProcCancellation) cancel();
  impl_->wg.Wait();
  for (auto& command : impl_->commands) command->Join();
}

}  // namespace io
