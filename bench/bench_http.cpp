// Cost of one request to the tuning service over loopback, as the tool makes
// it: through tuning::ServiceClient, with its two log lines written to a file. The
// service is a cpp-httplib stand-in on 127.0.0.1 answering a statistics-sized
// body. BM_SendRequest reuses the connection's one handle (and so its open
// connection); BM_SendRequestNewConnection makes a new connection object for
// every request, which pays for a new handle and a new TCP connection.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "logs/log.h"
#include "tuning/service_client.h"

namespace {

class Service {
 public:
  Service() {
    // As the real service's runtime does by default: without it, the second
    // write of an answer on a kept connection waits for the client's delayed
    // acknowledgement (some 40 ms).
    server_.set_tcp_nodelay(true);
    server_.set_keep_alive_max_count(1 << 30);
    server_.set_keep_alive_timeout(5);
    const std::string body = R"({"data":{"assetId":"shop-frontend","status":"learning","elapsed":)" +
                             std::string(500, '1') + "}}";
    server_.Get(".*", [body](const httplib::Request&, httplib::Response& res) {
      res.set_content(body, "application/json");
    });
    server_.Post(".*", [](const httplib::Request&, httplib::Response& res) { res.set_content("{}", "text/plain"); });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~Service() {
    server_.stop();
    thread_.join();
  }
  std::string Host() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
};

// The log lines go to an in-memory file, as they would go to the log file.
class LogToMemory {
 public:
  LogToMemory() : fd_(::memfd_create("bench-http-log", 0)) { logs::detail::useDescriptor(fd_); }
  ~LogToMemory() {
    logs::detail::useDescriptor(-1);
    ::close(fd_);
  }
  // Keeps the file small between batches.
  void Clear() const {
    if (::ftruncate(fd_, 0) != 0) return;
    ::lseek(fd_, 0, SEEK_SET);
  }

 private:
  int fd_;
};

void BM_SendRequest(benchmark::State& state) {
  Service service;
  LogToMemory log;
  auto adapter = tuning::NewServiceClient(service.Host());
  const bool post = state.range(0) != 0;
  for (auto _ : state) {
    auto got = post ? adapter->SendRequest("assets/shop-frontend/tuning", R"({"decisions":[]})")
                    : adapter->SendRequest("assets/shop-frontend/statistics", "");
    if (!got) state.SkipWithError(got.error().Plain().c_str());
    benchmark::DoNotOptimize(got);
  }
  state.SetItemsProcessed(state.iterations());
  log.Clear();
}
BENCHMARK(BM_SendRequest)->ArgName("post")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_SendRequestNewConnection(benchmark::State& state) {
  Service service;
  LogToMemory log;
  for (auto _ : state) {
    auto got = tuning::NewServiceClient(service.Host())->SendRequest("assets/shop-frontend/statistics", "");
    if (!got) state.SkipWithError(got.error().Plain().c_str());
    benchmark::DoNotOptimize(got);
  }
  state.SetItemsProcessed(state.iterations());
  log.Clear();
}
BENCHMARK(BM_SendRequestNewConnection)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
