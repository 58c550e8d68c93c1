// latency_proxy: a TCP proxy on 127.0.0.1 that holds every chunk it reads for
// a fixed time before passing it on, in both directions, to stand for a slow
// hop (a port forwarding through a remote API server, a distant host).
//
//   latency_proxy --to HOST:PORT --delay-ms N [--port N] [--port-file FILE]
//
// Pieces in flight overlap as on a real link: the delay is latency, not a cap
// on throughput. The relaying is the stand-in kubectl port-forward's
// (sim/common/relay.h): one thread for every connection, TCP_NODELAY on every
// socket, an end of data passed on as a half-close after the same delay.
//
// The bound port is written to --port-file (in one step, with a line end)
// once the proxy accepts connections. SIGTERM or SIGINT end it. Run as root,
// it relays at a real-time priority, so the delay holds on a busy machine.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "common/files.h"
#include "common/relay.h"

namespace {

struct Options {
  std::string host;
  int to_port = 0;
  int port = 0;
  std::chrono::microseconds delay{0};
  std::string port_file;
};

std::optional<long> Number(std::string_view text, long low, long high) {
  long value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < low || value > high) return std::nullopt;
  return value;
}

[[noreturn]] void Usage(const char* why) {
  std::fprintf(stderr, "latency_proxy: %s\nusage: latency_proxy --to HOST:PORT --delay-ms N [--port N] [--port-file FILE]\n",
               why);
  std::exit(2);
}

Options Parse(int argc, char** argv) {
  Options o;
  bool have_to = false, have_delay = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (i + 1 >= argc) Usage("an option lacks its value");
    std::string_view value = argv[++i];
    if (arg == "--to") {
      auto colon = value.rfind(':');
      auto port = colon == std::string_view::npos ? std::nullopt : Number(value.substr(colon + 1), 1, 65535);
      if (!port) Usage("--to takes HOST:PORT");
      o.host = std::string(value.substr(0, colon));
      if (o.host == "localhost") o.host = "127.0.0.1";
      o.to_port = static_cast<int>(*port);
      have_to = true;
    } else if (arg == "--delay-ms") {
      // Fractions of a millisecond are allowed ("0.5"); whole numbers are the rule.
      auto dot = value.find('.');
      auto ms = Number(value.substr(0, dot), 0, 3'600'000);
      std::optional<long> micros = 0;
      if (dot != std::string_view::npos) {
        std::string frac(value.substr(dot + 1));
        if (frac.empty() || frac.size() > 3) Usage("--delay-ms takes milliseconds, at most three decimals");
        frac.resize(3, '0');
        micros = Number(frac, 0, 999);
      }
      if (!ms || !micros) Usage("--delay-ms takes milliseconds");
      o.delay = std::chrono::milliseconds(*ms) + std::chrono::microseconds(*micros);
      have_delay = true;
    } else if (arg == "--port") {
      auto port = Number(value, 0, 65535);
      if (!port) Usage("--port takes a port number");
      o.port = static_cast<int>(*port);
    } else if (arg == "--port-file") {
      o.port_file = std::string(value);
    } else {
      Usage("unknown option");
    }
  }
  if (!have_to || !have_delay) Usage("--to and --delay-ms are needed");
  return o;
}

int ConnectTo(const Options& o) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd >= 0) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(o.to_port));
    if (inet_pton(AF_INET, o.host.c_str(), &addr.sin_addr) == 1 &&
        connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
      return fd;
    }
    close(fd);
  }
  std::fprintf(stderr, "latency_proxy: cannot reach %s:%d: %s\n", o.host.c_str(), o.to_port, std::strerror(errno));
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  Options o = Parse(argc, argv);

  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(o.port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof addr;
  if (fd < 0 || setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0 ||
      bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 512) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &size) != 0) {
    std::fprintf(stderr, "latency_proxy: cannot listen on 127.0.0.1:%d: %s\n", o.port, std::strerror(errno));
    return 1;
  }
  const int port = ntohs(addr.sin_port);
  if (!o.port_file.empty()) {
    if (auto error = sim::WriteFileAtomically(o.port_file, std::to_string(port) + "\n"); !error.empty()) {
      std::fprintf(stderr, "latency_proxy: %s\n", error.c_str());
      return 1;
    }
  }

  // The delay stands for the network, so it must not grow with the load of
  // the machine: at an ordinary priority the relay woke late for every
  // piece, and at a load of 18 on 2 cores a request over a 10 ms hop took
  // 110 ms. A real-time priority (given to root) wakes it on time; it works
  // only when a piece arrives or falls due, so it takes little from the
  // programs being measured. Without the right it runs as it is.
  sched_param realtime{};
  realtime.sched_priority = 1;
  if (sched_setscheduler(0, SCHED_FIFO, &realtime) != 0) {
    std::fprintf(stderr, "latency_proxy: no real-time priority (%s); the delay grows with the machine's load\n",
                 std::strerror(errno));
  }
  return sim::Relay(fd, [&o] { return ConnectTo(o); }, o.delay);
}
