// The children of a sandbox run. Only async-signal-safe calls from here to
// the exec: no allocation, no stdio, no locale (see sandbox_pid1.h).
#include "sandbox_pid1.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "logs/write_all.h"

namespace e2e::pid1 {
namespace {

// A line put together in a fixed buffer; what does not fit is cut.
struct Line {
  char text[512];
  size_t used = 0;

  Line& Add(std::string_view s) {
    const size_t n = std::min(s.size(), sizeof text - used);
    std::memcpy(text + used, s.data(), n);
    used += n;
    return *this;
  }
  Line& Add(long number) {
    char digits[24];
    size_t n = 0;
    const bool negative = number < 0;
    unsigned long rest = negative ? 0UL - static_cast<unsigned long>(number) : static_cast<unsigned long>(number);
    do {
      digits[n++] = static_cast<char>('0' + rest % 10);
      rest /= 10;
    } while (rest != 0);
    if (negative) Add("-");
    while (n > 0) Add(std::string_view(&digits[--n], 1));
    return *this;
  }
  std::string_view View() const { return {text, used}; }
};

// The reason goes on fd as "sandbox: WHAT: errno N"; the exit status 125
// tells the parent that the sandbox could not be made.
[[noreturn]] void failSetup(int fd, const char* what) {
  const long err = errno;
  Line line;
  line.Add("sandbox: ").Add(what).Add(": errno ").Add(err).Add("\n");
  logs::WriteAll(fd, line.View());
  ::_exit(125);
}

// The tool's PID as the sandbox's PID 1 sees it, for the signal relay.
volatile sig_atomic_t toolPid = 0;

constexpr int kRelayedSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, kRelayedKill};

void relaySignal(int sig) {
  if (toolPid > 0) ::kill(static_cast<pid_t>(toolPid), sig == kRelayedKill ? SIGKILL : sig);
}

void sleepMillis(long millis) {
  timespec ts{millis / 1000, (millis % 1000) * 1000000L};
  while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

// After the tool ended: reaps what has ended and writes, one per line, the
// command lines of the processes still alive (besides PID 1), giving them a
// moment to go.
void reportLeftovers(int fd) {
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
        Line path;
        path.Add("/proc/").Add(name).Add("/cmdline").Add(std::string_view("\0", 1));
        int cmd = ::open(path.text, O_RDONLY | O_CLOEXEC);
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
// be made, -2 when the port is taken.
int bindLoopback(int port) {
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

// One line "\x01PORT" for each port that a listener on 127.0.0.1 still holds.
void reportBusyPorts(int fd, const int* ports, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    int sock = bindLoopback(ports[i]);
    if (sock == -2) {
      Line line;
      line.Add("\x01").Add(static_cast<long>(ports[i])).Add("\n");
      logs::WriteAll(fd, line.View());
    }
    if (sock >= 0) ::close(sock);
  }
}

// Runs `sh -c script` (argv made before the fork) and waits for it. Returns
// its wait status, or -1.
int runScript(char* const* argv, char* const* envp) {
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

// The outer child's steps, in order.

// Only the parent may hold these ends, or the tool would never see the end
// of its input.
void closeParentEnds(const Ends& ends) {
  for (int fd : {ends.in[1], ends.out[0], ends.err[0], ends.status[0], ends.reaper[0], ends.master}) {
    if (fd >= 0) ::close(fd);  // the master too, else closing it would hang nothing up
  }
}

void joinNetwork(const Plan& plan, int errFd) {
  if (plan.netns == nullptr) return;
  int ns = ::open(plan.netns, O_RDONLY | O_CLOEXEC);
  if (ns < 0 || ::setns(ns, CLONE_NEWNET) != 0) failSetup(errFd, "join network namespace");
  ::close(ns);
}

// /etc/qv may not exist on this machine: an overlay takes the mount point, so
// nothing is made in the real /etc. Its writable layer lives on a tmpfs of
// this namespace (an overlay cannot write onto another overlay, as the
// temporary folder of a container may be).
void mountPrivateFolders(const Plan& plan, int errFd) {
  if (::unshare(CLONE_NEWNS | CLONE_NEWPID) != 0) failSetup(errFd, "unshare");
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) failSetup(errFd, "private /");
  if (::mount("tmpfs", plan.layer, "tmpfs", 0, "mode=0755") != 0) failSetup(errFd, "tmpfs for /etc");
  if (::mkdir(plan.upper, 0755) != 0 || ::mkdir(plan.layerWork, 0755) != 0) failSetup(errFd, "layers for /etc");
  if (::mount("overlay", "/etc", "overlay", 0, plan.overlay) != 0) failSetup(errFd, "overlay /etc");
  if (::mkdir("/etc/qv", 0755) != 0 && errno != EEXIST) failSetup(errFd, "mkdir /etc/qv");
  if (::mount(plan.qvSrc, "/etc/qv", nullptr, MS_BIND, nullptr) != 0) failSetup(errFd, "bind /etc/qv");
  if (::mount(plan.logSrc, "/var/log", nullptr, MS_BIND, nullptr) != 0) failSetup(errFd, "bind /var/log");
}

// The tool starts as a shell would start it: default signal handling,
// nothing blocked, on the terminal or the pipes, in its folder.
[[noreturn]] void execTool(const Plan& plan, const Ends& ends) {
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGCHLD}) ::signal(sig, SIG_DFL);
  if (ends.slave >= 0) {
    if (::setsid() < 0 || ::ioctl(ends.slave, TIOCSCTTY, 0) != 0) failSetup(ends.err[1], "controlling terminal");
    for (int fd : {0, 1, 2}) ::dup2(ends.slave, fd);
  } else {
    if (plan.closeStdin) ::close(0);
    else ::dup2(ends.in[0], 0);
    ::dup2(ends.out[1], 1);
    ::dup2(ends.err[1], 2);
  }
  if (::chdir(plan.cwd) != 0) failSetup(2, "chdir");
  ::execve(plan.argv[0], plan.argv, plan.envp);
  failSetup(2, "execve");
}

// PID 1 of the sandbox: its own /proc (so the leftover check sees only the
// sandbox), the held ports, the prepare script, then the tool as PID 2 so
// that signals reach it as on any host; once the tool ended, the finish
// script and the report: the tool's wait status, the leftovers, the busy
// ports.
[[noreturn]] void runInit(const Plan& plan, const Ends& ends) {
  const int errFd = ends.err[1];
  if (::mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0) {
    failSetup(errFd, "mount /proc");
  }
  for (size_t i = 0; i < plan.holdCount; ++i) {
    const int sock = bindLoopback(plan.holdPorts[i]);
    if (sock < 0 || ::listen(sock, 4) != 0) failSetup(errFd, "hold port");
  }
  if (plan.prepareArgv != nullptr) {
    const int done = runScript(plan.prepareArgv, plan.envp);
    if (done < 0 || !WIFEXITED(done) || WEXITSTATUS(done) != 0) {
      errno = 0;
      failSetup(errFd, "prepare script");
    }
  }
  struct sigaction relay {};
  relay.sa_handler = relaySignal;
  relay.sa_flags = SA_RESTART;
  for (int sig : kRelayedSignals) ::sigaction(sig, &relay, nullptr);
  pid_t tool = ::fork();
  if (tool < 0) failSetup(errFd, "fork");
  if (tool == 0) execTool(plan, ends);
  toolPid = tool;
  ::close(ends.in[0]);
  ::close(ends.out[1]);
  ::close(ends.err[1]);
  if (ends.slave >= 0) ::close(ends.slave);
  int status = 0;
  while (true) {
    pid_t done = ::waitpid(-1, &status, 0);
    if (done == tool) break;
    if (done < 0 && errno != EINTR) ::_exit(126);
  }
  toolPid = 0;
  if (plan.finishArgv != nullptr) runScript(plan.finishArgv, plan.envp);
  logs::WriteAll(ends.status[1], std::string_view(reinterpret_cast<const char*>(&status), sizeof status));
  reportLeftovers(ends.status[1]);
  reportBusyPorts(ends.status[1], plan.checkPorts, plan.checkCount);
  ::_exit(0);  // as PID 1 leaves, whatever the tool left running dies
}

}  // namespace

void RunOuter(const Plan& plan, const Ends& ends) {
  ::setpgid(0, 0);
  closeParentEnds(ends);
  joinNetwork(plan, ends.err[1]);
  mountPrivateFolders(plan, ends.err[1]);
  pid_t reaper = ::fork();
  if (reaper < 0) failSetup(ends.err[1], "fork");
  if (reaper == 0) runInit(plan, ends);
  ::close(ends.in[0]);
  ::close(ends.out[1]);
  ::close(ends.err[1]);
  ::close(ends.status[1]);
  if (ends.slave >= 0) ::close(ends.slave);
  // The parent kills the reaper when time is up; waiting for it here
  // returns only once the whole PID namespace is gone.
  logs::WriteAll(ends.reaper[1], std::string_view(reinterpret_cast<const char*>(&reaper), sizeof reaper));
  ::close(ends.reaper[1]);
  int status = 0;
  while (::waitpid(reaper, &status, 0) < 0 && errno == EINTR) {
  }
  ::_exit(WIFEXITED(status) && WEXITSTATUS(status) == 125 ? 125 : 0);
}

void TryNamespaces(const char* layer, const char* upper, const char* work, const char* overlay) {
  if (::unshare(CLONE_NEWNS | CLONE_NEWPID) != 0) ::_exit(1);
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) ::_exit(2);
  if (::mount("tmpfs", layer, "tmpfs", 0, "mode=0755") != 0) ::_exit(3);
  if (::mkdir(upper, 0755) != 0 || ::mkdir(work, 0755) != 0) ::_exit(3);
  if (::mount("overlay", "/etc", "overlay", 0, overlay) != 0) ::_exit(3);
  ::_exit(0);
}

}  // namespace e2e::pid1
