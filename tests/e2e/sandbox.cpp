#include "sandbox.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "logs/write_all.h"
#include "sandbox_pid1.h"
#include "support/files.h"

namespace e2e {

Sandbox::Sandbox()
    : root(folder_.Path()),
      varLog(root / "var-log"),
      etcQv(root / "etc-qv"),
      work(root / "work"),
      stubs(root / "stubs"),
      etcLayer(root / "etc-layer") {
  for (const auto& dir : {varLog, etcQv, work, etcLayer}) fs::create_directories(dir);
}

std::optional<std::string> Sandbox::Unavailable() {
  static const std::optional<std::string> reason = probe();
  return reason;
}

std::string Sandbox::ReadLog() const { return test_support::ReadFile(LogDir() / kLogName); }

void Sandbox::WritePolicy(const std::string& json) const {
  fs::create_directories(etcQv / "conf" / "rules");
  std::ofstream(etcQv / "conf" / "rules" / "rules.policy", std::ios::binary) << json;
}

fs::path Sandbox::Stub(const std::string& name, const std::string& body) const {
  fs::create_directories(stubs);
  fs::path path = stubs / name;
  std::ofstream(path, std::ios::binary) << "#!/bin/sh\n" << body << "\n";
  fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
  return path;
}

std::optional<std::string> Sandbox::probe() {
  if (::geteuid() != 0) return "end-to-end runs need root for their mount namespace";
  std::optional<test_support::TempFolder> layer;
  try {
    layer.emplace("tg-e2e-probe");
  } catch (const std::exception& e) {
    return e.what();
  }
  const std::string dir = layer->Path().string(), upper = dir + "/upper", work = dir + "/work";
  const std::string overlay = "lowerdir=/etc,upperdir=" + upper + ",workdir=" + work;
  pid_t pid = ::fork();
  if (pid == 0) pid1::TryNamespaces(dir.c_str(), upper.c_str(), work.c_str(), overlay.c_str());
  int status = 0;
  bool ended = pid > 0 && ::waitpid(pid, &status, 0) == pid;
  if (!ended || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return WIFEXITED(status) && WEXITSTATUS(status) == 3 ? "cannot lay an overlay over /etc here"
                                                         : "cannot make private mount and PID namespaces here";
  }
  return std::nullopt;
}

namespace {

// Everything the children of a run read, made before the fork; the plan
// points into it, so it lives until the run is over.
struct Prepared {
  std::vector<std::string> argStore, envStore;
  std::vector<char*> argv, envp;
  std::string cwd, netns, logSrc, qvSrc, layer, upper, layerWork, overlay;
  std::vector<int> holdPorts, checkPorts;
  std::string prepareScript, finishScript, shName = "sh", dashC = "-c";
  char* prepareArgv[4] = {};
  char* finishArgv[4] = {};
  pid1::Plan plan;
};

// The run's environment: HOME and PATH (the stubs and pathFirst before the
// base), the sanitizers' options of this process, then the run's own.
std::vector<std::string> environmentOf(const Run& run, const fs::path& stubs) {
  std::map<std::string, std::string> env{{"HOME", "/root"}, {"PATH", run.basePath}};
  if (!run.script.empty()) env["TG_TOOL"] = kToolPath;
  if (run.stubsFirst && fs::exists(stubs)) env["PATH"] = stubs.string() + ":" + run.basePath;
  for (auto dir = run.pathFirst.rbegin(); dir != run.pathFirst.rend(); ++dir) env["PATH"] = *dir + ":" + env["PATH"];
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    if (const char* value = std::getenv(name)) env[name] = value;
  }
  for (const auto& [key, value] : run.env) env[key] = value;
  std::vector<std::string> out;
  for (const auto& [key, value] : env) out.push_back(key + "=" + value);
  return out;
}

void prepare(Prepared& p, const Run& run, const Sandbox& box, const fs::path& etcLayer) {
  p.argStore = {run.program.empty() ? std::string(kToolPath) : run.program};
  p.argStore.insert(p.argStore.end(), run.args.begin(), run.args.end());
  if (!run.script.empty()) p.argStore = {"/bin/sh", "-c", run.script};
  p.envStore = environmentOf(run, box.stubs);
  for (auto& a : p.argStore) p.argv.push_back(a.data());
  p.argv.push_back(nullptr);
  for (auto& e : p.envStore) p.envp.push_back(e.data());
  p.envp.push_back(nullptr);
  p.cwd = run.cwd.empty() ? box.work.string() : run.cwd;
  p.netns = run.netns;
  p.logSrc = box.varLog.string();
  p.qvSrc = box.etcQv.string();
  p.layer = etcLayer.string();
  p.upper = p.layer + "/upper";
  p.layerWork = p.layer + "/work";
  p.overlay = "lowerdir=/etc,upperdir=" + p.upper + ",workdir=" + p.layerWork;
  p.holdPorts = run.holdPorts;
  p.checkPorts = run.checkPorts;
  p.prepareScript = run.prepare;
  p.finishScript = run.finish;
  for (auto [argv, script] : {std::pair{p.prepareArgv, &p.prepareScript}, std::pair{p.finishArgv, &p.finishScript}}) {
    argv[0] = p.shName.data();
    argv[1] = p.dashC.data();
    argv[2] = script->data();
    argv[3] = nullptr;
  }

  pid1::Plan& plan = p.plan;
  plan.argv = p.argv.data();
  plan.envp = p.envp.data();
  plan.cwd = p.cwd.c_str();
  plan.netns = p.netns.empty() ? nullptr : p.netns.c_str();
  plan.logSrc = p.logSrc.c_str();
  plan.qvSrc = p.qvSrc.c_str();
  plan.layer = p.layer.c_str();
  plan.upper = p.upper.c_str();
  plan.layerWork = p.layerWork.c_str();
  plan.overlay = p.overlay.c_str();
  plan.holdPorts = p.holdPorts.data();
  plan.holdCount = p.holdPorts.size();
  plan.checkPorts = p.checkPorts.data();
  plan.checkCount = p.checkPorts.size();
  plan.closeStdin = run.closeStdin;
  plan.prepareArgv = p.prepareScript.empty() ? nullptr : p.prepareArgv;
  plan.finishArgv = p.finishScript.empty() ? nullptr : p.finishArgv;
}

// The pipes, and with terminal the pseudo-terminal: no echo and no line-end
// translation, so its text reads as the pipes would; line editing and the
// signal keys as usual. Returns what failed, or "".
std::string openEnds(pid1::Ends& ends, bool terminal) {
  if (::pipe2(ends.in, O_CLOEXEC) || ::pipe2(ends.out, O_CLOEXEC) || ::pipe2(ends.err, O_CLOEXEC) ||
      ::pipe2(ends.status, O_CLOEXEC) || ::pipe2(ends.reaper, O_CLOEXEC)) {
    return "pipe failed";
  }
  if (!terminal) return "";
  termios mode{};
  if (::openpty(&ends.master, &ends.slave, nullptr, nullptr, nullptr) != 0 || ::tcgetattr(ends.slave, &mode) != 0) {
    return "openpty failed";
  }
  mode.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL);
  mode.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  ::tcsetattr(ends.slave, TCSANOW, &mode);
  ::fcntl(ends.master, F_SETFD, FD_CLOEXEC);
  ::fcntl(ends.slave, F_SETFD, FD_CLOEXEC);
  return "";
}

// The PID of the sandbox's PID 1 as the outer child sends it, or -1.
pid_t readReaper(int fd) {
  pid_t reaper = -1;
  std::string bytes;
  char buf[sizeof(pid_t)];
  for (ssize_t n; bytes.size() < sizeof reaper && (n = ::read(fd, buf, sizeof buf)) != 0;) {
    if (n > 0) bytes.append(buf, static_cast<size_t>(n));
    else if (errno != EINTR) break;
  }
  if (bytes.size() == sizeof reaper) std::memcpy(&reaper, bytes.data(), sizeof reaper);
  ::close(fd);
  return reaper;
}

// The parent's side of a running sandbox: it types the input (at once or
// step by step), sends the run's signal, reads the outputs and PID 1's report,
// and kills the sandbox when time is up.
class Conversation {
 public:
  Conversation(const Run& run, Outcome& outcome, pid_t outer, pid_t reaper, int in, int out, int err, int status,
               bool onTerminal)
      : run_(run),
        outcome_(outcome),
        outer_(outer),
        reaper_(reaper),
        terminal_(onTerminal),
        holdInput_(!run.signalWhen.empty() || run.signalIf),
        // A terminal has no end of input to close: the end-of-file key
        // (Ctrl-D) stands for it. With a signal to send, the input stays
        // open, so the tool waits at its prompt instead.
        endOfInput_(onTerminal && !holdInput_ ? "\x04" : ""),
        input_(run.input + (run.steps.empty() ? endOfInput_ : "")),
        inFd_(in),
        fds_{out, err, status} {
    // The tool may stop reading before the input is written; that must not end the test.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &previous_);
    ::fcntl(inFd_, F_SETFL, O_NONBLOCK);
    if (input_.empty()) inputDone();
  }
  ~Conversation() {
    for (int fd : fds_) {
      if (fd >= 0) ::close(fd);
    }
    if (inFd_ >= 0) ::close(inFd_);
    if (heldFd_ >= 0) ::close(heldFd_);
    ::sigaction(SIGPIPE, &previous_, nullptr);
  }

  // Until every output has ended (and the input is written or given up).
  void Converse() {
    const auto deadline = std::chrono::steady_clock::now() + run_.timeLimit;
    while (open_ > 0 || (inFd_ >= 0 && written_ < input_.size())) {
      takeSteps();
      if (inFd_ >= 0 && written_ == input_.size()) inputDone();
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0 && !outcome_.timedOut) killSandbox();
      if (holdInput_ && !outcome_.signalled && reaper_ > 0 && signalDue()) sendSignal();
      if (!pollOnce(left)) break;
    }
  }

  std::string statusBytes;  // PID 1's report

 private:
  // Each step whose text standard output now shows adds its input.
  void takeSteps() {
    for (; nextStep_ < run_.steps.size(); ++nextStep_) {
      const Step& step = run_.steps[nextStep_];
      const size_t at = outcome_.out.find(step.when, stepSearch_);
      if (at == std::string::npos) break;
      stepSearch_ = at + step.when.size();
      if (step.action) step.action();
      input_ += step.input;
      if (nextStep_ + 1 == run_.steps.size()) input_ += endOfInput_;
    }
  }

  void inputDone() {
    if (nextStep_ < run_.steps.size()) return;  // more to type later
    if (holdInput_) heldFd_ = inFd_;
    else ::close(inFd_);
    inFd_ = -1;
  }

  // The reaper goes, and with it the whole PID namespace.
  void killSandbox() {
    outcome_.timedOut = true;
    if (reaper_ > 0) ::kill(reaper_, SIGKILL);
    else ::kill(-outer_, SIGKILL);
  }

  bool signalDue() const {
    return run_.signalIf ? run_.signalIf(outcome_.out) : outcome_.out.find(run_.signalWhen) != std::string::npos;
  }

  void sendSignal() {
    if (run_.whenShown) run_.whenShown();
    outcome_.signalled = true;  // the input stays open: the signal alone must end the tool
    if (terminal_ && (run_.signal == SIGINT || run_.signal == SIGQUIT)) {
      const char key = run_.signal == SIGINT ? '\x03' : '\x1c';
      logs::WriteAll(heldFd_ >= 0 ? heldFd_ : inFd_, std::string_view(&key, 1));
    } else if (terminal_ && run_.signal == SIGHUP) {
      // Every descriptor of the terminal's master side goes: a hang-up.
      if (fds_[0] >= 0) {
        ::close(fds_[0]);
        fds_[0] = -1;
        --open_;
      }
      for (int* fd : {&heldFd_, &inFd_}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
      }
    } else {
      // PID 1 of the sandbox relays it to the tool.
      ::kill(reaper_, run_.signal == SIGKILL ? pid1::kRelayedKill : run_.signal);
    }
    if (!run_.inputAfterSignal.empty() && (heldFd_ >= 0 || inFd_ >= 0)) {
      logs::WriteAll(heldFd_ >= 0 ? heldFd_ : inFd_, run_.inputAfterSignal);
    }
  }

  // One wait for the descriptors; false once nothing more will come.
  bool pollOnce(std::chrono::milliseconds left) {
    std::vector<pollfd> polled;
    for (int fd : fds_) {
      if (fd >= 0) polled.push_back({fd, POLLIN, 0});
    }
    if (inFd_ >= 0 && written_ < input_.size()) polled.push_back({inFd_, POLLOUT, 0});
    const long patience = run_.signalIf && !outcome_.signalled ? 10 : 1000;
    int wait = outcome_.timedOut ? 1000 : static_cast<int>(std::min<long>(left.count(), patience));
    int ready = ::poll(polled.data(), polled.size(), wait);
    if (ready < 0 && errno != EINTR) return false;
    if (ready == 0 && outcome_.timedOut) return false;  // killed, yet something holds a pipe
    for (const auto& p : polled) {
      if (p.revents == 0) continue;
      if (p.fd == inFd_) writeInput();
      else readFrom(p.fd);
    }
    return true;
  }

  void writeInput() {
    ssize_t n = ::write(inFd_, input_.data() + written_, input_.size() - written_);
    if (n > 0) written_ += static_cast<size_t>(n);
    if (n < 0 && errno != EAGAIN && errno != EINTR) {
      ::close(inFd_);
      inFd_ = -1;
    } else if (written_ == input_.size()) {
      inputDone();
    }
  }

  void readFrom(int fd) {
    std::string* sinks[3] = {&outcome_.out, &outcome_.err, &statusBytes};
    for (int i = 0; i < 3; ++i) {
      if (fd != fds_[i]) continue;
      char buf[8192];
      ssize_t n = ::read(fds_[i], buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<size_t>(n));
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        ::close(fds_[i]);
        fds_[i] = -1;
        --open_;
      }
    }
  }

  const e2e::Run& run_;
  Outcome& outcome_;
  const pid_t outer_, reaper_;
  const bool terminal_, holdInput_;
  const std::string endOfInput_;
  std::string input_;
  size_t nextStep_ = 0;
  size_t stepSearch_ = 0;  // where the next step's text is looked for
  size_t written_ = 0;
  int inFd_ = -1;
  int heldFd_ = -1;
  int open_ = 3;
  int fds_[3];
  struct sigaction previous_ {};
};

// The outer child's exit status and PID 1's report, into the outcome.
void readReport(Outcome& outcome, int outerStatus, const std::string& statusBytes) {
  if (WIFEXITED(outerStatus) && WEXITSTATUS(outerStatus) == 125) outcome.setupError = outcome.err;
  if (statusBytes.size() < sizeof(int)) return;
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

}  // namespace

Outcome Sandbox::Exec(const Run& run) const {
  Outcome outcome;
  Prepared prepared;
  prepare(prepared, run, *this, etcLayer);
  pid1::Ends ends;
  if (std::string failed = openEnds(ends, run.terminal); !failed.empty()) {
    outcome.setupError = failed;
    return outcome;
  }

  // The outer child makes the namespaces; its child is PID 1 there and
  // reaps; the tool is PID 2, so signals reach it as on any host.
  pid_t outer = ::fork();
  if (outer == 0) pid1::RunOuter(prepared.plan, ends);
  if (outer > 0) ::setpgid(outer, outer);  // before any kill of the group, whoever runs first
  for (int fd : {ends.in[0], ends.out[1], ends.err[1], ends.status[1], ends.reaper[1], ends.slave}) {
    if (fd >= 0) ::close(fd);
  }
  if (outer < 0) {
    for (int fd : {ends.in[1], ends.out[0], ends.err[0], ends.status[0], ends.reaper[0], ends.master}) {
      if (fd >= 0) ::close(fd);
    }
    outcome.setupError = "fork failed";
    return outcome;
  }
  int in = ends.in[1], out = ends.out[0];
  if (ends.master >= 0) {
    // The terminal replaces the input and output pipes (setup failures still
    // come on the error pipe); the input is written to a second descriptor
    // of it, so that reading and writing stay apart.
    ::close(in);
    ::close(out);
    in = ::fcntl(ends.master, F_DUPFD_CLOEXEC, 0);
    out = ends.master;
  }
  const pid_t reaper = readReaper(ends.reaper[0]);

  std::string statusBytes;
  {
    Conversation talk(run, outcome, outer, reaper, in, out, ends.err[0], ends.status[0], ends.master >= 0);
    talk.Converse();
    statusBytes = std::move(talk.statusBytes);
  }

  int outerStatus = 0;
  while (::waitpid(outer, &outerStatus, 0) < 0 && errno == EINTR) {
  }
  readReport(outcome, outerStatus, statusBytes);
  return outcome;
}

}  // namespace e2e
