// tarn-gate-sim-service: a stand-in for the tuning service, serving a data
// folder over plain HTTP on 127.0.0.1. See sim/README.md.
#include <netinet/tcp.h>
#include <fmt/core.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <string>
#include <thread>

#include <httplib.h>

#include "common/files.h"
#include "service/api.h"

namespace {

constexpr const char* kUsage =
    "usage: tarn-gate-sim-service --data DIR [--port N] [--port-file FILE] [--record FILE]\n"
    "  --data DIR        the data set (assets.json, statistics/, events/, logs/, faults.json)\n"
    "  --port N          port on 127.0.0.1 to listen on; 0 (default) picks a free one\n"
    "  --port-file FILE  write the bound port there once listening\n"
    "  --record FILE     append one JSON line per request received\n";

struct Options {
  std::string data;
  int port = 0;
  std::string port_file;
  std::string record;
};

bool ParseOptions(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      fmt::print("{}", kUsage);
      std::exit(0);
    }
    if (i + 1 >= argc) return false;
    std::string value = argv[++i];
    if (arg == "--data") {
      o.data = value;
    } else if (arg == "--port") {
      auto [p, ec] = std::from_chars(value.data(), value.data() + value.size(), o.port);
      if (ec != std::errc() || p != value.data() + value.size() || o.port < 0 || o.port > 65535) return false;
    } else if (arg == "--port-file") {
      o.port_file = value;
    } else if (arg == "--record") {
      o.record = value;
    } else {
      return false;
    }
  }
  return !o.data.empty();
}

}  // namespace

int main(int argc, char** argv) {
  Options opt;
  if (!ParseOptions(argc, argv, opt)) {
    fmt::print(stderr, "{}", kUsage);
    return 2;
  }
  struct stat st {};
  if (stat(opt.data.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    fmt::print(stderr, "sim service: data folder not found: {}\n", opt.data);
    return 2;
  }

  // Signals are taken by one thread with sigwait; every other thread
  // (httplib's workers included) inherits the blocked mask.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  std::atomic<bool> stopping{false};
  std::atomic<bool> done{false};
  sim::DataStore store(opt.data);
  sim::Recorder recorder(opt.record);
  sim::Api api(store, recorder, stopping);

  httplib::Server svr;
  svr.set_keep_alive_timeout(1);
  // A service keeps a client's connection for as many requests as it sends,
  // and serves every open connection at once: the library's defaults (five
  // requests a connection, eight threads) would make a client that fetches
  // over 16 connections open a new one every fifth request and wait for a
  // free thread, which no real service makes it do.
  svr.set_keep_alive_max_count(100000);
  svr.new_task_queue = [] { return new httplib::ThreadPool(72); };
  // Answers go out at once: clients keep their connection open, and a
  // delayed last segment would stall every request by tens of milliseconds.
  int listener = -1;
  svr.set_socket_options([&listener](socket_t sock) {
    listener = sock;
    int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
  });
  // A thread per connection the tool keeps open: a fetch over many assets
  // holds one connection for each of its requests at once (16 by default),
  // and a connection waits for a thread of its own for as long as it is
  // kept open.
  svr.new_task_queue = [] { return new httplib::ThreadPool(64); };
  auto handler = [&api](const httplib::Request& req, httplib::Response& res) { api.Handle(req, res); };
  // Every path, also one whose decoded asset ID holds a line break (which
  // "." would not match): the service answers and records them all.
  const char* const kAnyPath = R"([\s\S]*)";
  svr.Get(kAnyPath, handler);
  svr.Post(kAnyPath, handler);
  svr.Put(kAnyPath, handler);
  svr.Patch(kAnyPath, handler);
  svr.Delete(kAnyPath, handler);
  svr.Options(kAnyPath, handler);

  int port = opt.port;
  if (port == 0) {
    port = svr.bind_to_any_port("127.0.0.1");
    if (port < 0) port = 0;
  } else if (!svr.bind_to_port("127.0.0.1", port)) {
    port = 0;
  }
  if (port == 0) {
    fmt::print(stderr, "sim service: cannot listen on 127.0.0.1:{}\n", opt.port);
    return 1;
  }
  // The library listens with a queue of 5. The tool opens its 16
  // connections at once; the kernel drops the connects that do not fit, and
  // each of those waits a second to be tried again. Listening again on the
  // same socket only makes its queue longer.
  if (listener >= 0) ::listen(listener, 128);
  if (!opt.port_file.empty()) {
    if (auto err = sim::WriteFileAtomically(opt.port_file, std::to_string(port) + "\n"); !err.empty()) {
      fmt::print(stderr, "sim service: {}\n", err);
      return 1;
    }
  }
  fmt::print("sim service listening on 127.0.0.1:{}\n", port);
  std::fflush(stdout);

  std::thread waiter([&] {
    int sig = 0;
    sigwait(&stop_signals, &sig);
    stopping = true;
    // stop() only works once the server runs, so keep asking until it ended.
    while (!done.load()) {
      svr.stop();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  bool ok = svr.listen_after_bind();
  done = true;
  if (!stopping.load()) kill(getpid(), SIGTERM);  // wakes the waiter, which is still in sigwait
  waiter.join();
  return ok || stopping.load() ? 0 : 1;
}
