// The command mode: the global options, detection, wiring, log file and
// teardown of the menus, around one command instead of the stage loop.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include <fmt/format.h>

#include "commands/command_line.h"
#include "commands/run.h"
#include "io/read_file.h"
#include "logs/log.h"
#include "tool/app.h"
#include "tool/broken_pipe.h"
#include "tool/fd_output.h"
#include "tool/options.h"

namespace tool {
namespace {

// While the command runs, file descriptor 1 points at standard error, and the
// real standard output is kept for the command's report alone. What the
// parts below the command print for an operator ("Getting statistics...",
// the notes of the port forwarding, the policy reader's complaints) thus
// becomes a diagnostic and never mixes into a JSON document.
class StdoutForReportOnly {
 public:
  StdoutForReportOnly() {
    std::fflush(stdout);
    report_ = ::fcntl(1, F_DUPFD_CLOEXEC, 3);
    if (report_ >= 0) ::dup2(2, 1);
  }
  ~StdoutForReportOnly() {
    std::fflush(stdout);
    if (report_ < 0) return;
    ::dup2(report_, 1);
    ::close(report_);
  }
  StdoutForReportOnly(const StdoutForReportOnly&) = delete;
  StdoutForReportOnly& operator=(const StdoutForReportOnly&) = delete;
  int fd() const { return report_ >= 0 ? report_ : 1; }

 private:
  int report_ = -1;
};

// Stops the background commands on every way out of the command.
class TearDownOnExit {
 public:
  explicit TearDownOnExit(UserIO& uio) : uio_(uio) {}
  ~TearDownOnExit() { uio_.TearDown(); }
  TearDownOnExit(const TearDownOnExit&) = delete;
  TearDownOnExit& operator=(const TearDownOnExit&) = delete;

 private:
  UserIO& uio_;
};

// At a terminal (standard error one) the commands show the progress line of
// the menus and nothing else of the terminal aids: the report itself is for
// scripts and stays plain, without pager or colour.
class ProgressOnly final : public ports::Aids {
 public:
  explicit ProgressOnly(ports::Aids& aids) : aids_(aids) {}
  void Progress(std::string_view what, size_t done, size_t total) override { aids_.Progress(what, done, total); }
  void EndProgress() override { aids_.EndProgress(); }

 private:
  ports::Aids& aids_;
};

void toStderr(std::string_view text) {
  if (text.empty()) return;
  std::fflush(stdout);
  fmt::print(stderr, "{}", text);
  std::fflush(stderr);
}

}  // namespace

std::optional<int> App::RunCommand(std::span<const std::string> args) {
  ParseOutcome global = ParseFlags(args);
  // The menus start only without any word after the options; a word that is
  // no command (a typo, a habit from another tool) is a usage error, before
  // anything is detected, started or read.
  if (global.exitStatus || global.rest.empty()) return std::nullopt;

  commands::ParsedCommand parsed = commands::ParseCommandLine(global.rest);
  if (!parsed.line) {
    toStderr(parsed.err);
    if (!parsed.out.empty()) {
      fmt::print("{}", parsed.out);
      std::fflush(stdout);
    }
    return parsed.status;
  }
  // A warning about the options (an unknown -env kind) is a diagnostic here.
  toStderr(global.out);
  KeepRunningOnBrokenPipe();

  int status = commands::kFailed;
  {
    StdoutForReportOnly stdoutForReport;
    TearDownOnExit tearDown(*uio_);
    // Raised when the report cannot be written; what the lower rooms print
    // goes to standard error here, and its failures stop nothing.
    ports::RunStop reportStop;
    FdOutput out(stdoutForReport.fd(), Carries::Report, reportStop);
    FdOutput err(2, Carries::Diagnostics, reportStop, 0);
    commands::Streams streams{out, err, [](size_t limit) { return io::ReadUpTo(0, "standard input", limit); },
                              io::ReadFileUpTo};

    // The Config outlives the State, whose Kubernetes connection refers to it.
    model::Config config = global.config;
    model::State state;
    // What the lower rooms tell the operator goes, like every diagnostic of
    // a command, to standard error: standard output carries the report alone.
    state.Out = &uio_->Out();
    ProgressOnly progress(uio_->Aids());
    state.Aids = &progress;
    state.Stopping = [&reportStop] { return reportStop.Requested(); };
    auto wired = Wire(state, config);
    state.AgentIsRunning = wired.has_value();
    if (!wired) {
      const errors::Error failure = startFailure(config, wired.error());
      (void)err.Write(fmt::format("Failed to run CLI:\n  {}\n", failure.Plain()));
    } else {
      status = commands::Run(*parsed.line, state, streams);
    }
    (void)out.Flush();
  }
  return status;
}

}  // namespace tool
