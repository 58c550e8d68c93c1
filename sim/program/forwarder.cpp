/*
 * Plays a port forwarding from start to end: takes the ports from the arguments, checks that the
 * rule yields a target, waits if told to, listens on loopback, announces itself and hands the
 * listening socket to Relay. Relay also gets a callback that runs Target and then Connect to
 * produce an upstream socket, or -1. The remote port appears in messages only; the rule decides
 * where the bytes go.
 */
#include "program/forwarder.h"

#include <arpa/inet.h>
#include <fmt/core.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <expected>
#include <thread>

#include "common/files.h"
#include "common/relay.h"

namespace sim {
namespace {

struct Endpoint {
  std::string host;
  int port = 0;
};

// Trailing newlines, carriage returns and spaces are cut, then the whole rest must be a number
// from 1 to 65535: "8080\n" gives 8080, while " 80", "80a", "0" and "70000" give nothing.
std::optional<int> ParsePort(std::string_view s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.remove_suffix(1);
  int port = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), port);
  if (ec != std::errc() || p != s.data() + s.size() || port <= 0 || port > 65535) return std::nullopt;
  return port;
}

// Read on every connection, so a service restarted on another port is
// still reached through a running forwarding.
std::expected<Endpoint, std::string> Target(const Rule& rule) {
  if (!rule.forward_to.empty()) {
    auto colon = rule.forward_to.rfind(':');
    auto port = colon == std::string::npos ? std::nullopt : ParsePort(rule.forward_to.substr(colon + 1));
    if (!port) return std::unexpected("bad forward_to: " + rule.forward_to);
    return Endpoint{rule.forward_to.substr(0, colon), *port};
  }
  auto text = ReadFile(rule.forward_to_port_file);
  if (!text) return std::unexpected("cannot read port file " + rule.forward_to_port_file);
  auto port = ParsePort(*text);
  if (!port) return std::unexpected("no port in " + rule.forward_to_port_file);
  return Endpoint{"127.0.0.1", *port};
}

int Connect(const Endpoint& to) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(to.port));
  // inet_pton takes numeric IPv4 addresses and resolves no names, so localhost is mapped by hand;
  // another host name ends in -1.
  std::string host = to.host == "localhost" ? "127.0.0.1" : to.host;
  if (inet_pton(AF_INET, host.c_str(), &addr.sin_addr) != 1 ||
      connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

int RunForwarder(const Rule& rule, const std::vector<std::string>& args) {
  std::optional<int> local;
  int remote = 0;
  // The last argument that parses wins and the others are passed over: "8080:80" sets local 8080
  // and remote 80, a lone "8080" sets both to 8080, and "pod-1" is skipped.
  for (const auto& a : args) {
    auto colon = a.find(':');
    auto l = ParsePort(a.substr(0, colon));
    auto r = colon == std::string::npos ? l : ParsePort(a.substr(colon + 1));
    if (l && r) {
      local = l;
      remote = *r;
    }
  }
  if (!local) {
    fmt::print(stderr, "error: TYPE/NAME and list of ports are required for port-forward\n");
    return 1;
  }
  if (auto t = Target(rule); !t) {
    fmt::print(stderr, "error: {}\n", t.error());
    return 1;
  }
  if (rule.listen_delay_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(rule.listen_delay_ms));

  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(*local));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // SO_REUSEADDR has to be set before bind, so that a restart is not refused over connections left
  // in TIME_WAIT. Evaluation stops at the first failing call.
  if (fd < 0 || setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0 ||
      bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 128) != 0) {
    fmt::print(stderr,
               "Unable to listen on port {}: Listeners failed to create with the following errors: "
               "[unable to create listener: Error listen tcp4 127.0.0.1:{}: bind: {}]\n"
               "error: unable to listen on any of the requested ports: [{{{} {}}}]\n",
               *local, *local, std::strerror(errno), *local, remote);
    return 1;
  }
  fmt::print("Forwarding from 127.0.0.1:{} -> {}\n", *local, remote);
  // The socket already listens, so a reader may connect as soon as it sees the line. Piped output
  // is buffered and Relay keeps the process running, so without the flush the line would not
  // arrive.
  std::fflush(stdout);
  // Lets the scripts that set up an environment stop forwardings that the
  // tool under test left behind.
  if (const char* pids = std::getenv("TG_SIM_PIDS"); pids != nullptr && *pids != '\0') {
    AppendLine(pids, std::to_string(getpid()));
  }

  if (rule.stop_after_ms > 0) {
    // The time counts from here, after the listen delay. _exit ends the whole process while the
    // main thread is in Relay and does not flush stdio, hence the fflush before it.
    std::thread([ms = rule.stop_after_ms] {
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
      fmt::print(stderr, "error: lost connection to pod\n");
      std::fflush(stderr);
      _exit(1);
    }).detach();
  }

  return Relay(
      fd,
      [&rule, remote] {
        auto target = Target(rule);
        int upstream = target ? Connect(*target) : -1;
        if (upstream < 0) {
          fmt::print(stderr, "error forwarding port {} to pod: {}\n", remote,
                     target ? std::strerror(errno) : target.error());
        }
        return upstream;
      },
      std::chrono::microseconds(0));
}

}  // namespace sim
