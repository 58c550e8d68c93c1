#include "io/console.h"
#include "io/pager.h"
#include "io/terminal.h"
#include "term/terminal_aids.h"
#include "tool/user_io.h"

namespace tool {

namespace {

// The io module cannot know the interfaces of the modules above it, so the
// bridge to them lives here.
class ConsoleIO final : public UserIO {
 public:
  std::string GetUserInput(std::string_view prompt) override { return console_.GetUserInput(prompt); }
  ports::ShellResult ShellCmd(std::string_view command) override { return console_.ShellCmd(command); }
  ports::BackgroundStart ShellCmdBackground(std::string_view command) override {
    return console_.ShellCmdBackground(command);
  }
  void TearDown() override { console_.TearDown(); }
  ports::Output& Out() override { return terminal_; }
  ports::Aids& Aids() override { return aids_; }
  ports::RunStop& Stop() override { return stop_; }

 private:
  ports::RunStop stop_;
  // The one output port of the run, made here at start-up.
  io::Terminal terminal_{stop_};
  io::Console console_{terminal_};
  io::ShellPager pager_;
  term::TerminalAids aids_{terminal_, term::SettingsFromEnvironment(), pager_};
};

}  // namespace

std::unique_ptr<UserIO> NewConsoleIO() { return std::make_unique<ConsoleIO>(); }

}  // namespace tool
