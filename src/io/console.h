// The terminal-and-shell adapter: the operator's answers, command lines run
// through /bin/sh in the foreground and in the background, and their teardown.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "io/run_shell.h"
#include "ports/background.h"
#include "ports/output.h"
#include "ports/shell_result.h"

namespace io {

class Console {
 public:
  // Reads answers from in_fd (standard input by default) through one buffer
  // kept for the whole run, so answers typed ahead are not lost; prompts go
  // to out's standard error.
  // Foreground commands get commandLimit to end; tests hand in a short one.
  explicit Console(ports::Output& out, int in_fd = 0,
                   std::chrono::milliseconds commandLimit = kCommandTimeLimit);
  // The same over this process's own standard output and standard error.
  explicit Console(int in_fd = 0);
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // Flushes standard output, writes the prompt to standard error and returns the next line, trimmed.
  // End of input is a fatal stop ("Can't read user answer EOF", status 1).
  std::string GetUserInput(std::string_view prompt);
  // Runs "/bin/sh -c command" to its end, stdin from /dev/null, as the
  // leader of a new process group; past the time limit the group is ended
  // and the error names the command and the limit.
  ports::ShellResult ShellCmd(std::string_view command);
  // Starts "/bin/sh -c command" as the leader of a new process group and
  // returns at once, with the command to look after; SIGINT, SIGTERM, SIGHUP
  // and SIGQUIT then stop it and end the tool with status 1, and a guard
  // process stops it should the tool end without warning.
  ports::BackgroundStart ShellCmdBackground(std::string_view command);
  // Stops every background command (the port forwarding among them) and
  // waits for their watchers.
  void TearDown();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace io
