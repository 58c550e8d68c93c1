// One command line running in the background (the port forwarding) and its
// watcher: the watcher keeps draining the command's output, waits until the
// command is cancelled or the tool gets a stop signal (SIGINT, SIGTERM,
// SIGHUP, SIGQUIT), then stops the command's whole process group and
// collects its end. A guard process stops the group should the tool end
// without warning. Meanwhile its starter may ask whether it still runs and
// read the beginning of what it wrote.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "errors/error.h"
#include "io/guard.h"

namespace io {

class BackgroundCommand : public std::enable_shared_from_this<BackgroundCommand> {
 public:
  // Starts the command as the leader of a new process group. Nothing runs
  // yet on our side; Watch starts the watcher.
  static errors::Result<std::shared_ptr<BackgroundCommand>> Start(std::string_view command);
  ~BackgroundCommand();

  // Starts the watcher; done runs once the command is stopped and collected.
  void Watch(std::function<void()> done);
  // The cancel action: safe from any thread, any number of times.
  void Cancel();
  // For a fatal stop: SIGTERM to the group, SIGKILL to the shell, reap it.
  // Does nothing when the command was already collected.
  void StopNow();
  // Waits for the watcher thread to end (after done has run).
  void Join();

  pid_t Pid() const { return pid_; }
  // True once the shell has ended, whether collected yet or not, and what it
  // wrote has been read (or a short wait for that passed). Safe from any
  // thread; it leaves an ended shell for the watcher to collect.
  bool Ended();
  // The beginning of what the command wrote to each stream so far. Safe
  // from any thread.
  std::string Out();
  std::string ErrOut();

 private:
  BackgroundCommand(pid_t pid, int outFd, int errFd, int wakeRead, int wakeWrite, Guard guard);
  void run(std::function<void()> done);
  void wake();
  void signalProcessGroup(bool killShell);
  bool shellEnded();
  void reap();
  void readInto(int& fd, std::string& into);

  const pid_t pid_;
  int outFd_;
  int errFd_;
  const int wakeRead_;
  const int wakeWrite_;
  std::atomic<bool> cancelled_{false};
  std::atomic<bool> signalled_{false};
  uint64_t subscription_ = 0;
  std::mutex mu_;  // guards reaped_, guard_ and every signal sent to the process
  bool reaped_ = false;
  Guard guard_;
  std::mutex outMu_;  // guards out_ and errOut_
  std::string out_;
  std::string errOut_;
  std::thread watcher_;
};

}  // namespace io
