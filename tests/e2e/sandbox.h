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

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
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

#include "logs/write_all.h"
#include "support/files.h"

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

namespace detail {

// In the forked children only async-signal-safe calls are made.
[[noreturn]] inline void failSetup(int errFd, const char* what) {
  char buf[256];
  int n = std::snprintf(buf, sizeof buf, "sandbox: %s: %s\n", what, std::strerror(errno));
  if (n > 0) logs::WriteAll(errFd, std::string_view(buf, static_cast<size_t>(n)));
  ::_exit(125);
}

// The tool's PID as the sandbox's PID 1 sees it, for the signal relay.
inline volatile sig_atomic_t toolPid = 0;

// SIGKILL cannot be relayed (it would end PID 1 and with it the whole
// sandbox), so it travels as SIGUSR1.
inline constexpr int kRelayedKill = SIGUSR1;
inline constexpr int kRelayedSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, kRelayedKill};

inline void relaySignal(int sig) {
  if (toolPid > 0) ::kill(static_cast<pid_t>(toolPid), sig == kRelayedKill ? SIGKILL : sig);
}

inline void sleepMillis(long millis) {
  timespec ts{millis / 1000, (millis % 1000) * 1000000L};
  while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

// PID 1 of the sandbox, after the tool ended: reaps what has ended and
// writes, one per line, the command lines of the processes still alive
// (besides itself), giving them a moment to go. Raw system calls only.
inline void reportLeftovers(int fd) {
  char list[4096];
  size_t used = 0;
  for (int round = 0; round < 40; ++round) {
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    used = 0;
    int dir = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    char entries[4096];
    for (long n; (n = ::syscall(SYS_getdents64, dir, entries, sizeof entries)) > 0;) {
      for (long at = 0; at < n;) {
        auto* entry = reinterpret_cast<dirent64*>(entries + at);
        at += entry->d_reclen;
        const char* name = entry->d_name;
        if (name[0] < '0' || name[0] > '9' || std::strcmp(name, "1") == 0) continue;
        char path[300];
        std::snprintf(path, sizeof path, "/proc/%s/cmdline", name);
        int cmd = ::open(path, O_RDONLY | O_CLOEXEC);
        if (cmd < 0) continue;
        char line[512];
        ssize_t len = ::read(cmd, line, sizeof line - 1);
        ::close(cmd);
        if (len <= 0) continue;  // a zombie not reaped yet, or gone
        for (ssize_t i = 0; i < len; ++i) {
          if (line[i] == '\0') line[i] = ' ';
        }
        while (len > 0 && line[len - 1] == ' ') --len;
        if (used + static_cast<size_t>(len) + 1 > sizeof list) break;
        std::memcpy(list + used, line, static_cast<size_t>(len));
        used += static_cast<size_t>(len);
        list[used++] = '\n';
      }
    }
    ::close(dir);
    if (used == 0) return;
    sleepMillis(50);
  }
  logs::WriteAll(fd, std::string_view(list, used));
}

// A socket bound to 127.0.0.1:port (SO_REUSEADDR); -1 when no socket could
// be made, -2 when the port is taken. Raw system calls only.
inline int bindLoopback(int port) {
  int sock = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (sock < 0) return -1;
  int on = 1;
  ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(sock);
    return -2;
  }
  return sock;
}

// PID 1 again: one line "\x01PORT" for each port that a listener on
// 127.0.0.1 still holds.
inline void reportBusyPorts(int fd, const std::vector<int>& ports) {
  for (int port : ports) {
    int sock = bindLoopback(port);
    if (sock == -2) {
      char line[16];
      int n = std::snprintf(line, sizeof line, "\x01%d\n", port);
      if (n > 0) logs::WriteAll(fd, std::string_view(line, static_cast<size_t>(n)));
    }
    if (sock >= 0) ::close(sock);
  }
}

// Runs `sh -c script` (argv prepared before the fork) and waits for it.
// Returns its wait status, or -1. Raw system calls only.
inline int runScript(char* const* argv, char* const* envp) {
  pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    ::execve("/bin/sh", argv, envp);
    ::_exit(127);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return status;
}

}  // namespace detail

class Sandbox {
 public:
  Sandbox() {
    std::string pattern = (fs::temp_directory_path() / "tg-e2e-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    root = pattern;
    varLog = root / "var-log";
    etcQv = root / "etc-qv";
    work = root / "work";
    stubs = root / "stubs";
    etcLayer = root / "etc-layer";
    for (const auto& dir : {varLog, etcQv, work, etcLayer}) fs::create_directories(dir);
  }
  ~Sandbox() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  // Why the sandbox cannot run here, or nothing when it can.
  static std::optional<std::string> Unavailable() {
    static const std::optional<std::string> reason = probe();
    return reason;
  }

  // What the tool sees as /var/log/vesk_agent.
  fs::path LogDir() const { return varLog / "vesk_agent"; }
  std::string ReadLog() const { return test_support::ReadFile(LogDir() / "tarn-gate-tool.log"); }

  // The agent's rules policy at /etc/qv/conf/rules/rules.policy.
  void WritePolicy(const std::string& json) const {
    fs::create_directories(etcQv / "conf" / "rules");
    std::ofstream(etcQv / "conf" / "rules" / "rules.policy", std::ios::binary) << json;
  }

  // A stand-in program found before the real ones: a shell script with body.
  fs::path Stub(const std::string& name, const std::string& body) const {
    fs::create_directories(stubs);
    fs::path path = stubs / name;
    std::ofstream(path, std::ios::binary) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    return path;
  }

  Outcome Exec(const Run& run) const;

  fs::path root, varLog, etcQv, work, stubs;

 private:
  static std::optional<std::string> probe();
  fs::path etcLayer;
};

inline std::optional<std::string> Sandbox::probe() {
  if (::geteuid() != 0) return "end-to-end runs need root for their mount namespace";
  std::string layer = (fs::temp_directory_path() / "tg-e2e-probe-XXXXXX").string();
  if (::mkdtemp(layer.data()) == nullptr) return "mkdtemp failed";
  const std::string upper = layer + "/upper", work = layer + "/work";
  const std::string overlay = "lowerdir=/etc,upperdir=" + upper + ",workdir=" + work;
  pid_t pid = ::fork();
  if (pid == 0) {
    if (::unshare(CLONE_NEWNS | CLONE_NEWPID) != 0) ::_exit(1);
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) ::_exit(2);
    if (::mount("tmpfs", layer.c_str(), "tmpfs", 0, "mode=0755") != 0) ::_exit(3);
    if (::mkdir(upper.c_str(), 0755) != 0 || ::mkdir(work.c_str(), 0755) != 0) ::_exit(3);
    if (::mount("overlay", "/etc", "overlay", 0, overlay.c_str()) != 0) ::_exit(3);
    ::_exit(0);
  }
  int status = 0;
  bool ended = pid > 0 && ::waitpid(pid, &status, 0) == pid;
  ::rmdir(layer.c_str());
  if (!ended || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return WIFEXITED(status) && WEXITSTATUS(status) == 3 ? "cannot lay an overlay over /etc here"
                                                         : "cannot make private mount and PID namespaces here";
  }
  return std::nullopt;
}

inline Outcome Sandbox::Exec(const Run& run) const {
  Outcome outcome;

  // Everything the children need is made before the fork.
  std::vector<std::string> argStore{run.program.empty() ? std::string(kToolPath) : run.program};
  argStore.insert(argStore.end(), run.args.begin(), run.args.end());
  if (!run.script.empty()) argStore = {"/bin/sh", "-c", run.script};
  std::map<std::string, std::string> env{{"HOME", "/root"}, {"PATH", run.basePath}};
  if (!run.script.empty()) env["TG_TOOL"] = kToolPath;
  if (run.stubsFirst && fs::exists(stubs)) env["PATH"] = stubs.string() + ":" + run.basePath;
  for (auto dir = run.pathFirst.rbegin(); dir != run.pathFirst.rend(); ++dir) env["PATH"] = *dir + ":" + env["PATH"];
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    if (const char* value = std::getenv(name)) env[name] = value;
  }
  for (const auto& [key, value] : run.env) env[key] = value;
  std::vector<std::string> envStore;
  for (const auto& [key, value] : env) envStore.push_back(key + "=" + value);
  std::vector<char*> argv, envp;
  for (auto& a : argStore) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : envStore) envp.push_back(e.data());
  envp.push_back(nullptr);
  const std::string cwd = run.cwd.empty() ? work.string() : run.cwd;
  const std::string logSrc = varLog.string(), qvSrc = etcQv.string();
  const std::string layer = etcLayer.string(), upper = layer + "/upper", layerWork = layer + "/work";
  const std::string overlay = "lowerdir=/etc,upperdir=" + upper + ",workdir=" + layerWork;
  const std::vector<int> holdPorts = run.holdPorts;
  const std::vector<int> checkPorts = run.checkPorts;
  const bool closeStdin = run.closeStdin;
  std::string prepareScript = run.prepare, finishScript = run.finish, shName = "sh", dashC = "-c";
  char* prepareArgv[] = {shName.data(), dashC.data(), prepareScript.data(), nullptr};
  char* finishArgv[] = {shName.data(), dashC.data(), finishScript.data(), nullptr};

  int in[2], out[2], err[2], st[2], rp[2];
  if (::pipe2(in, O_CLOEXEC) || ::pipe2(out, O_CLOEXEC) || ::pipe2(err, O_CLOEXEC) || ::pipe2(st, O_CLOEXEC) ||
      ::pipe2(rp, O_CLOEXEC)) {
    outcome.setupError = "pipe failed";
    return outcome;
  }
  // The terminal: no echo and no line-end translation, so its text reads as
  // the pipes would; line editing and the signal keys as usual.
  int master = -1, slave = -1;
  if (run.terminal) {
    termios mode{};
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0 || ::tcgetattr(slave, &mode) != 0) {
      outcome.setupError = "openpty failed";
      return outcome;
    }
    mode.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL);
    mode.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    ::tcsetattr(slave, TCSANOW, &mode);
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave, F_SETFD, FD_CLOEXEC);
  }

  pid_t outer = ::fork();
  if (outer == 0) {
    // The outer child makes the namespaces; its child is PID 1 there and
    // reaps; the tool is PID 2, so signals reach it as on any host.
    ::setpgid(0, 0);
    // Only the parent may hold these ends, or the tool would never see the
    // end of its input.
    ::close(in[1]);
    ::close(out[0]);
    ::close(err[0]);
    ::close(st[0]);
    ::close(rp[0]);
    if (master >= 0) ::close(master);  // else closing it would hang nothing up
    if (!run.netns.empty()) {
      int ns = ::open(run.netns.c_str(), O_RDONLY | O_CLOEXEC);
      if (ns < 0 || ::setns(ns, CLONE_NEWNET) != 0) detail::failSetup(err[1], "join network namespace");
      ::close(ns);
    }
    if (::unshare(CLONE_NEWNS | CLONE_NEWPID) != 0) detail::failSetup(err[1], "unshare");
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) detail::failSetup(err[1], "private /");
    // /etc/qv may not exist on this machine: an overlay takes the mount
    // point, so nothing is made in the real /etc. Its writable layer lives
    // on a tmpfs of this namespace (an overlay cannot write onto another
    // overlay, as the temporary folder of a container may be).
    if (::mount("tmpfs", layer.c_str(), "tmpfs", 0, "mode=0755") != 0) detail::failSetup(err[1], "tmpfs for /etc");
    if (::mkdir(upper.c_str(), 0755) != 0 || ::mkdir(layerWork.c_str(), 0755) != 0) {
      detail::failSetup(err[1], "layers for /etc");
    }
    if (::mount("overlay", "/etc", "overlay", 0, overlay.c_str()) != 0) detail::failSetup(err[1], "overlay /etc");
    if (::mkdir("/etc/qv", 0755) != 0 && errno != EEXIST) detail::failSetup(err[1], "mkdir /etc/qv");
    if (::mount(qvSrc.c_str(), "/etc/qv", nullptr, MS_BIND, nullptr) != 0) detail::failSetup(err[1], "bind /etc/qv");
    if (::mount(logSrc.c_str(), "/var/log", nullptr, MS_BIND, nullptr) != 0) detail::failSetup(err[1], "bind /var/log");
    pid_t reaper = ::fork();
    if (reaper < 0) detail::failSetup(err[1], "fork");
    if (reaper == 0) {
      // /proc of this PID namespace: the leftover check sees only the sandbox.
      if (::mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0) {
        detail::failSetup(err[1], "mount /proc");
      }
      for (int port : holdPorts) {
        const int sock = detail::bindLoopback(port);
        if (sock < 0 || ::listen(sock, 4) != 0) {
          detail::failSetup(err[1], "hold port");
        }
      }
      if (!prepareScript.empty()) {
        const int done = detail::runScript(prepareArgv, envp.data());
        if (done < 0 || !WIFEXITED(done) || WEXITSTATUS(done) != 0) {
          errno = 0;
          detail::failSetup(err[1], "prepare script");
        }
      }
      struct sigaction relay {};
      relay.sa_handler = detail::relaySignal;
      relay.sa_flags = SA_RESTART;
      for (int sig : detail::kRelayedSignals) ::sigaction(sig, &relay, nullptr);
      pid_t tool = ::fork();
      if (tool < 0) detail::failSetup(err[1], "fork");
      if (tool == 0) {
        // Start the tool as a shell would: default signal handling, nothing blocked.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGCHLD}) ::signal(sig, SIG_DFL);
        if (slave >= 0) {
          if (::setsid() < 0 || ::ioctl(slave, TIOCSCTTY, 0) != 0) detail::failSetup(err[1], "controlling terminal");
          for (int fd : {0, 1, 2}) ::dup2(slave, fd);
        } else {
          if (closeStdin) ::close(0);
          else ::dup2(in[0], 0);
          ::dup2(out[1], 1);
          ::dup2(err[1], 2);
        }
        if (::chdir(cwd.c_str()) != 0) detail::failSetup(2, "chdir");
        ::execve(argv[0], argv.data(), envp.data());
        detail::failSetup(2, "execve");
      }
      detail::toolPid = tool;
      ::close(in[0]);
      ::close(out[1]);
      ::close(err[1]);
      if (slave >= 0) ::close(slave);
      int status = 0;
      while (true) {
        pid_t done = ::waitpid(-1, &status, 0);
        if (done == tool) break;
        if (done < 0 && errno != EINTR) ::_exit(126);
      }
      detail::toolPid = 0;
      if (!finishScript.empty()) detail::runScript(finishArgv, envp.data());
      logs::WriteAll(st[1], std::string_view(reinterpret_cast<const char*>(&status), sizeof status));
      detail::reportLeftovers(st[1]);
      detail::reportBusyPorts(st[1], checkPorts);
      ::_exit(0);  // as PID 1 leaves, whatever the tool left running dies
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    ::close(st[1]);
    if (slave >= 0) ::close(slave);
    // The parent kills the reaper when time is up; waiting for it here
    // returns only once the whole PID namespace is gone.
    logs::WriteAll(rp[1], std::string_view(reinterpret_cast<const char*>(&reaper), sizeof reaper));
    ::close(rp[1]);
    int status = 0;
    while (::waitpid(reaper, &status, 0) < 0 && errno == EINTR) {
    }
    ::_exit(WIFEXITED(status) && WEXITSTATUS(status) == 125 ? 125 : 0);
  }
  if (outer > 0) ::setpgid(outer, outer);  // before any kill of the group, whoever runs first
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  ::close(st[1]);
  ::close(rp[1]);
  if (slave >= 0) ::close(slave);
  if (outer < 0) {
    for (int fd : {in[1], out[0], err[0], st[0], rp[0], master}) {
      if (fd >= 0) ::close(fd);
    }
    outcome.setupError = "fork failed";
    return outcome;
  }
  if (master >= 0) {
    // The terminal replaces the input and output pipes (setup failures still
    // come on the error pipe); the input is written to a second descriptor
    // of it, so that reading and writing stay apart below.
    ::close(in[1]);
    ::close(out[0]);
    in[1] = ::fcntl(master, F_DUPFD_CLOEXEC, 0);
    out[0] = master;
  }
  pid_t reaper = -1;
  {
    std::string bytes;
    char buf[sizeof(pid_t)];
    for (ssize_t n; bytes.size() < sizeof reaper && (n = ::read(rp[0], buf, sizeof buf)) != 0;) {
      if (n > 0) bytes.append(buf, static_cast<size_t>(n));
      else if (errno != EINTR) break;
    }
    if (bytes.size() == sizeof reaper) std::memcpy(&reaper, bytes.data(), sizeof reaper);
    ::close(rp[0]);
  }

  // The tool may stop reading before the input is written; that must not end the test.
  struct sigaction ignore {}, previous{};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, &previous);
  ::fcntl(in[1], F_SETFL, O_NONBLOCK);

  // With a signal to send, the input stays open, so the tool waits at its
  // prompt instead of meeting the end of its input. A terminal has no end
  // of input to close: the end-of-file key (Ctrl-D) stands for it.
  const bool holdInput = !run.signalWhen.empty() || run.signalIf;
  const std::string endOfInput = master >= 0 && !holdInput ? "\x04" : "";
  std::string input = run.input + (run.steps.empty() ? endOfInput : "");
  size_t nextStep = 0;
  size_t stepSearch = 0;  // where the next step's text is looked for
  std::string statusBytes;
  size_t written = 0;
  int inFd = in[1];
  int heldFd = -1;
  auto inputDone = [&] {
    if (nextStep < run.steps.size()) return;  // more to type later
    if (holdInput) heldFd = inFd;
    else ::close(inFd);
    inFd = -1;
  };
  if (input.empty()) inputDone();
  const auto deadline = std::chrono::steady_clock::now() + run.timeLimit;
  int open = 3;
  int fds[3] = {out[0], err[0], st[0]};
  std::string* sinks[3] = {&outcome.out, &outcome.err, &statusBytes};
  while (open > 0 || (inFd >= 0 && written < input.size())) {
    for (; nextStep < run.steps.size(); ++nextStep) {
      const Step& step = run.steps[nextStep];
      const size_t at = outcome.out.find(step.when, stepSearch);
      if (at == std::string::npos) break;
      stepSearch = at + step.when.size();
      if (step.action) step.action();
      input += step.input;
      if (nextStep + 1 == run.steps.size()) input += endOfInput;
    }
    if (inFd >= 0 && written == input.size()) inputDone();
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 && !outcome.timedOut) {
      outcome.timedOut = true;
      // The reaper goes, and with it the whole PID namespace.
      if (reaper > 0) ::kill(reaper, SIGKILL);
      else ::kill(-outer, SIGKILL);
    }
    if (holdInput && !outcome.signalled && reaper > 0 &&
        (run.signalIf ? run.signalIf(outcome.out) : outcome.out.find(run.signalWhen) != std::string::npos)) {
      if (run.whenShown) run.whenShown();
      outcome.signalled = true;  // the input stays open: the signal alone must end the tool
      if (master >= 0 && (run.signal == SIGINT || run.signal == SIGQUIT)) {
        const char key = run.signal == SIGINT ? '\x03' : '\x1c';
        logs::WriteAll(heldFd >= 0 ? heldFd : inFd, std::string_view(&key, 1));
      } else if (master >= 0 && run.signal == SIGHUP) {
        // Every descriptor of the terminal's master side goes: a hang-up.
        if (fds[0] >= 0) {
          ::close(fds[0]);
          fds[0] = -1;
          --open;
        }
        for (int* fd : {&heldFd, &inFd}) {
          if (*fd >= 0) ::close(*fd);
          *fd = -1;
        }
      } else {
        // PID 1 of the sandbox relays it to the tool.
        ::kill(reaper, run.signal == SIGKILL ? detail::kRelayedKill : run.signal);
      }
      if (!run.inputAfterSignal.empty() && (heldFd >= 0 || inFd >= 0)) {
        logs::WriteAll(heldFd >= 0 ? heldFd : inFd, run.inputAfterSignal);
      }
    }
    std::vector<pollfd> polled;
    for (int fd : fds) {
      if (fd >= 0) polled.push_back({fd, POLLIN, 0});
    }
    if (inFd >= 0 && written < input.size()) polled.push_back({inFd, POLLOUT, 0});
    const long patience = run.signalIf && !outcome.signalled ? 10 : 1000;
    int wait = outcome.timedOut ? 1000 : static_cast<int>(std::min<long>(left.count(), patience));
    int ready = ::poll(polled.data(), polled.size(), wait);
    if (ready < 0 && errno != EINTR) break;
    if (ready == 0 && outcome.timedOut) break;  // killed, yet something holds a pipe
    for (const auto& p : polled) {
      if (p.revents == 0) continue;
      if (p.fd == inFd) {
        ssize_t n = ::write(inFd, input.data() + written, input.size() - written);
        if (n > 0) written += static_cast<size_t>(n);
        if (n < 0 && errno != EAGAIN && errno != EINTR) {
          ::close(inFd);
          inFd = -1;
        } else if (written == input.size()) {
          inputDone();
        }
        continue;
      }
      for (int i = 0; i < 3; ++i) {
        if (p.fd != fds[i]) continue;
        char buf[8192];
        ssize_t n = ::read(fds[i], buf, sizeof buf);
        if (n > 0) {
          sinks[i]->append(buf, static_cast<size_t>(n));
        } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
          ::close(fds[i]);
          fds[i] = -1;
          --open;
        }
      }
    }
  }
  for (int fd : fds) {
    if (fd >= 0) ::close(fd);
  }
  if (inFd >= 0) ::close(inFd);
  if (heldFd >= 0) ::close(heldFd);
  ::sigaction(SIGPIPE, &previous, nullptr);

  int outerStatus = 0;
  while (::waitpid(outer, &outerStatus, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(outerStatus) && WEXITSTATUS(outerStatus) == 125) outcome.setupError = outcome.err;
  if (statusBytes.size() >= sizeof(int)) {
    int status = 0;
    std::memcpy(&status, statusBytes.data(), sizeof status);
    if (WIFEXITED(status)) outcome.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
    std::istringstream rest(statusBytes.substr(sizeof(int)));
    for (std::string line; std::getline(rest, line);) {
      if (!line.empty() && line[0] == '\x01') outcome.busyPorts.push_back(std::stoi(line.substr(1)));
      else outcome.leftovers.push_back(line);
    }
  }
  return outcome;
}

}  // namespace e2e
