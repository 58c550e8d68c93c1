// Runs the real tool binary in a sandbox: a private mount namespace where
// fresh temporary directories stand over /var/log and /etc/qv, and a private
// PID namespace, so that a run that overstays its time limit is killed with
// everything it started. Needs root (as CI has); tests skip without it.
//
//   e2e::Sandbox box;
//   box.WritePolicy(R"({"rulebase":{"rulesConfig":[{"assetId":"a1"}]}})");
//   box.Stub("helm", "echo 'helm: not here' >&2; exit 1");     // first on PATH
//   e2e::Run run{.args = {"-env", "embedded"}};
//   run.input = "q\n";
//   auto outcome = box.Exec(run);
//   EXPECT_EQ(outcome.status, 0);
//   EXPECT_THAT(box.ReadLog(), HasSubstr("..."));
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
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
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace e2e {

namespace fs = std::filesystem;

inline constexpr const char* kToolPath = TG_TOOL_PATH;
inline constexpr const char* kBasePath = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";

struct Run {
  std::vector<std::string> args;               // after the program name
  std::map<std::string, std::string> env;      // on top of PATH and HOME
  std::vector<std::string> pathFirst;          // directories put before everything else on PATH
  bool stubsFirst = true;                      // then the sandbox's stub directory, when it exists
  std::string cwd;                             // default: the sandbox's work directory
  std::string input;                           // standard input, written at once, then closed
  std::chrono::milliseconds timeLimit{30000};  // then the whole run is killed
};

struct Outcome {
  std::string out;
  std::string err;
  int status = -1;  // exit status when the tool exited
  int signal = 0;   // the signal that ended it otherwise
  bool timedOut = false;
  std::string setupError;  // the sandbox could not be made
};

namespace detail {

inline std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The sandbox mounts over /etc/qv, so the directory must exist; when the
// machine has none, an empty one is made for the tests and removed after them.
inline void ensureMountPoint(const char* path) {
  struct Made {
    std::string path;
    ~Made() {
      if (!path.empty()) ::rmdir(path.c_str());
    }
  };
  static Made made;
  if (::mkdir(path, 0755) == 0) made.path = path;
}

inline void writeAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data += n;
    size -= static_cast<size_t>(n);
  }
}

// In the forked children only async-signal-safe calls are made.
[[noreturn]] inline void failSetup(int errFd, const char* what) {
  char buf[256];
  int n = std::snprintf(buf, sizeof buf, "sandbox: %s: %s\n", what, std::strerror(errno));
  if (n > 0) writeAll(errFd, buf, static_cast<size_t>(n));
  ::_exit(125);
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
    for (const auto& dir : {varLog, etcQv, work}) fs::create_directories(dir);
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
  std::string ReadLog() const { return detail::slurp(LogDir() / "tarn-gate-tool.log"); }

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
};

inline std::optional<std::string> Sandbox::probe() {
  if (::geteuid() != 0) return "end-to-end runs need root for their mount namespace";
  pid_t pid = ::fork();
  if (pid == 0) {
    if (::unshare(CLONE_NEWNS | CLONE_NEWPID) != 0) ::_exit(1);
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) ::_exit(2);
    ::_exit(0);
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return "cannot make private mount and PID namespaces here";
  }
  return std::nullopt;
}

inline Outcome Sandbox::Exec(const Run& run) const {
  Outcome outcome;
  detail::ensureMountPoint("/etc/qv");

  // Everything the children need is made before the fork.
  std::vector<std::string> argStore{kToolPath};
  argStore.insert(argStore.end(), run.args.begin(), run.args.end());
  std::map<std::string, std::string> env{{"HOME", "/root"}, {"PATH", kBasePath}};
  if (run.stubsFirst && fs::exists(stubs)) env["PATH"] = stubs.string() + ":" + kBasePath;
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

  int in[2], out[2], err[2], st[2], rp[2];
  if (::pipe2(in, O_CLOEXEC) || ::pipe2(out, O_CLOEXEC) || ::pipe2(err, O_CLOEXEC) || ::pipe2(st, O_CLOEXEC) ||
      ::pipe2(rp, O_CLOEXEC)) {
    outcome.setupError = "pipe failed";
    return outcome;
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
    if (::unshare(CLONE_NEWNS | CLONE_NEWPID) != 0) detail::failSetup(err[1], "unshare");
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) detail::failSetup(err[1], "private /");
    if (::mount(logSrc.c_str(), "/var/log", nullptr, MS_BIND, nullptr) != 0) detail::failSetup(err[1], "bind /var/log");
    if (::mount(qvSrc.c_str(), "/etc/qv", nullptr, MS_BIND, nullptr) != 0) detail::failSetup(err[1], "bind /etc/qv");
    pid_t reaper = ::fork();
    if (reaper < 0) detail::failSetup(err[1], "fork");
    if (reaper == 0) {
      pid_t tool = ::fork();
      if (tool < 0) detail::failSetup(err[1], "fork");
      if (tool == 0) {
        // Start the tool as a shell would: default signal handling, nothing blocked.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGCHLD}) ::signal(sig, SIG_DFL);
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        if (::chdir(cwd.c_str()) != 0) detail::failSetup(2, "chdir");
        ::execve(argv[0], argv.data(), envp.data());
        detail::failSetup(2, "execve");
      }
      ::close(in[0]);
      ::close(out[1]);
      ::close(err[1]);
      int status = 0;
      while (true) {
        pid_t done = ::waitpid(-1, &status, 0);
        if (done == tool) break;
        if (done < 0 && errno != EINTR) ::_exit(126);
      }
      detail::writeAll(st[1], reinterpret_cast<const char*>(&status), sizeof status);
      ::_exit(0);  // as PID 1 leaves, whatever the tool left running dies
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    ::close(st[1]);
    // The parent kills the reaper when time is up; waiting for it here
    // returns only once the whole PID namespace is gone.
    detail::writeAll(rp[1], reinterpret_cast<const char*>(&reaper), sizeof reaper);
    ::close(rp[1]);
    int status = 0;
    while (::waitpid(reaper, &status, 0) < 0 && errno == EINTR) {
    }
    ::_exit(0);
  }
  if (outer > 0) ::setpgid(outer, outer);  // before any kill of the group, whoever runs first
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  ::close(st[1]);
  ::close(rp[1]);
  if (outer < 0) {
    for (int fd : {in[1], out[0], err[0], st[0], rp[0]}) ::close(fd);
    outcome.setupError = "fork failed";
    return outcome;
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

  std::string statusBytes;
  size_t written = 0;
  int inFd = in[1];
  if (run.input.empty()) {
    ::close(inFd);
    inFd = -1;
  }
  const auto deadline = std::chrono::steady_clock::now() + run.timeLimit;
  int open = 3;
  int fds[3] = {out[0], err[0], st[0]};
  std::string* sinks[3] = {&outcome.out, &outcome.err, &statusBytes};
  while (open > 0 || inFd >= 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 && !outcome.timedOut) {
      outcome.timedOut = true;
      // The reaper goes, and with it the whole PID namespace.
      if (reaper > 0) ::kill(reaper, SIGKILL);
      else ::kill(-outer, SIGKILL);
    }
    std::vector<pollfd> polled;
    for (int fd : fds) {
      if (fd >= 0) polled.push_back({fd, POLLIN, 0});
    }
    if (inFd >= 0) polled.push_back({inFd, POLLOUT, 0});
    int wait = outcome.timedOut ? 1000 : static_cast<int>(std::min<long>(left.count(), 1000));
    int ready = ::poll(polled.data(), polled.size(), wait);
    if (ready < 0 && errno != EINTR) break;
    if (ready == 0 && outcome.timedOut) break;  // killed, yet something holds a pipe
    for (const auto& p : polled) {
      if (p.revents == 0) continue;
      if (p.fd == inFd) {
        ssize_t n = ::write(inFd, run.input.data() + written, run.input.size() - written);
        if (n > 0) written += static_cast<size_t>(n);
        if ((n < 0 && errno != EAGAIN && errno != EINTR) || written == run.input.size()) {
          ::close(inFd);
          inFd = -1;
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
  ::sigaction(SIGPIPE, &previous, nullptr);

  int outerStatus = 0;
  while (::waitpid(outer, &outerStatus, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(outerStatus) && WEXITSTATUS(outerStatus) == 125) outcome.setupError = outcome.err;
  if (statusBytes.size() == sizeof(int)) {
    int status = 0;
    std::memcpy(&status, statusBytes.data(), sizeof status);
    if (WIFEXITED(status)) outcome.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
  }
  return outcome;
}

}  // namespace e2e
