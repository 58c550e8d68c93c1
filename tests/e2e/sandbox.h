// Runs the real tool binary in a sandbox: a private mount namespace where
// /etc is an overlay (the machine's own /etc is never written) with a fresh
// temporary directory bound over /etc/qv, another bound over /var/log, and a
// private PID namespace with its own /proc, so that a run that overstays its
// time limit is killed with everything it started. A run may join the network
// namespace of the stand-in tuning service (see sim_env.h). Needs root (as CI
// has); tests skip without it.
//
//   e2e::Sandbox box;
//   box.WritePolicy(R"({"rulebase":{"rulesConfig":[{"assetId":"a1"}]}})");
//   box.Stub("helm", "echo 'helm: not here' >&2; exit 1");     // first on PATH
//   e2e::Run run;
//   run.args = {"-env", "embedded"};
//   run.input = "q\n";
//   auto outcome = box.Exec(run);
//   EXPECT_EQ(outcome.status, 0);
//   EXPECT_THAT(box.ReadLog(), HasSubstr("..."));
//
// Beyond that a run can hold local ports busy (holdPorts: the sandbox's PID 1
// listens on them before the tool starts), send the tool a signal once its
// output shows a text (signalWhen) or a condition holds (signalIf; standard
// input then stays open until the tool ended), and the outcome lists the
// processes still alive in the sandbox after the tool ended (leftovers) and
// the ports of checkPorts that something still holds (busyPorts).
//
// With terminal the tool runs on a pseudo-terminal as the leader of its own
// session, as from a terminal window: standard output and standard error both
// land in Outcome::out (no echo, no line-end translation), SIGINT and SIGQUIT
// are typed as the interrupt and quit keys (so the kernel signals the
// terminal's foreground group), SIGHUP closes the terminal (a hang-up), and
// any other signal is sent to the tool. The interrupt key flushes what was
// typed and not yet read, so what is to be typed after it goes in
// inputAfterSignal.
// Instead of the tool, a run may start another program (a script that
// starts the tool, such as sim/demo.sh).
//
// A run can also go step by step, as an operator at the keyboard would: each
// step waits until standard output shows its text (after the previous step's),
// runs an action in the test, then types its input. Standard input stays open
// until the last step has typed.
//
// A run may also carry shell scripts that PID 1 runs inside the sandbox's mounts
// before the tool starts (prepare: a small tmpfs, a full disk) and after it
// ended (finish: copy out what a private mount holds), and a check to run in
// the test the moment signalWhen shows, before the signal goes out (whenShown).
// More input can follow the signal (inputAfterSignal), and a shell script can
// stand in for the tool's command line, to put the tool in a pipeline or
// redirect its streams (script, with the tool in $TG_TOOL); the outcome's
// status is then the script's.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/temp_folder.h"

namespace e2e {

namespace fs = std::filesystem;

inline constexpr const char* kToolPath = TG_TOOL_PATH;
inline constexpr const char* kBasePath = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";
// The tool's greeting, its first line in the interactive mode.
inline const std::string kWelcome = "Welcome to tarn-gate tuning tool!\n";
// The name of the tool's log file in whichever folder it keeps it.
inline constexpr const char* kLogName = "tarn-gate-tool.log";

// One step of a run (see above).
struct Step {
  std::string when;             // wait until standard output shows this
  std::function<void()> action; // then run this in the test
  std::string input;            // then type this
};

struct Run {
  std::string program;                         // default: the tool (kToolPath)
  std::vector<std::string> args;               // after the program name
  std::map<std::string, std::string> env;      // on top of PATH and HOME
  std::vector<std::string> pathFirst;          // directories put before everything else on PATH
  bool stubsFirst = true;                      // then the sandbox's stub directory, when it exists
  std::string basePath = kBasePath;            // then these: the system's programs
  std::string cwd;                             // default: the sandbox's work directory
  std::string input;                           // standard input, written at once, then closed
  std::vector<Step> steps;                     // then these, one after another
  bool closeStdin = false;                     // start the tool with no standard input at all ("<&-")
  std::chrono::milliseconds timeLimit{30000};  // then the whole run is killed
  std::string netns;                           // a network namespace to join (/proc/PID/ns/net); none: the host's
  std::vector<int> holdPorts;                  // 127.0.0.1 ports held by a listener that is not kubectl
  std::string signalWhen;                      // send `signal` to the tool once standard output holds this
  std::function<bool(const std::string& out)> signalIf;  // or once this holds, asked every few milliseconds
  int signal = SIGTERM;                        // SIGKILL too
  bool terminal = false;                       // on a pseudo-terminal (see above)
  std::vector<int> checkPorts;                 // 127.0.0.1 ports that must be free once the tool ended
  std::function<void()> whenShown;             // run once signalWhen shows, before the signal
  std::string inputAfterSignal;                // typed once the signal went out (the input stays open)
  std::string script;                          // run "/bin/sh -c script" instead of the tool, which
                                               // the script finds in $TG_TOOL (pipelines, redirections)
  std::string prepare;                         // /bin/sh script run in the sandbox before the tool
  std::string finish;                          // /bin/sh script run in the sandbox after the tool
};

struct Outcome {
  std::string out;
  std::string err;
  int status = -1;  // exit status when the tool exited
  int signal = 0;   // the signal that ended it otherwise
  bool timedOut = false;
  bool signalled = false;              // the run's signal went out
  std::vector<std::string> leftovers;  // command lines of processes alive after the tool ended
  std::vector<int> busyPorts;          // the ports of checkPorts still taken after that
  std::string setupError;              // the sandbox could not be made
};

// The folders of one sandbox, in a temporary folder removed with the object.
// sandbox.cpp makes and runs it; what runs inside its namespaces, between the
// fork and the exec, is in sandbox_pid1.cpp.
class Sandbox {
  test_support::TempFolder folder_{"tg-e2e"};

 public:
  Sandbox();
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  // Why the sandbox cannot run here, or nothing when it can.
  static std::optional<std::string> Unavailable();

  // What the tool sees as /var/log/vesk_agent.
  fs::path LogDir() const { return varLog / "vesk_agent"; }
  std::string ReadLog() const;

  // The agent's rules policy at /etc/qv/conf/rules/rules.policy.
  void WritePolicy(const std::string& json) const;

  // A stand-in program found before the real ones: a shell script with body.
  fs::path Stub(const std::string& name, const std::string& body) const;

  Outcome Exec(const Run& run) const;

  const fs::path root;
  const fs::path varLog, etcQv, work, stubs;

 private:
  static std::optional<std::string> probe();
  const fs::path etcLayer;
};

}  // namespace e2e
