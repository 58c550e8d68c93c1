// A stand-in tuning service on 127.0.0.1, a connection that reaches it over
// real HTTP, a capture of the log file and a recording output port.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "errors/error.h"
#include "logs/log.h"
#include "model/state.h"
#include "support/recording_output.h"

namespace ops_test {

struct Seen {
  std::string method;
  std::string target;  // path and query as sent, before any decoding
  std::string body;
  httplib::Params params;
};

struct Reply {
  int status = 200;
  std::string body;
};

// The service: records every request and answers by the raw path (without
// the query); unknown paths get status 200 and an empty body.
class Service {
 public:
  Service() {
    auto handle = [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mu_);
      seen_.push_back({req.method, req.target, req.body, req.params});
      const std::string path = req.target.substr(0, req.target.find('?'));
      Reply r;
      if (auto it = replies_.find(path); it != replies_.end()) r = it->second;
      res.status = r.status;
      res.set_content(r.body, "text/plain");
    };
    server_.set_keep_alive_timeout(1);
    // Any path, line breaks in decoded IDs included.
    server_.Get(R"([\s\S]*)", handle);
    server_.Post(R"([\s\S]*)", handle);
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~Service() {
    server_.stop();
    thread_.join();
  }
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  int Port() const { return port_; }
  void Answer(const std::string& path, Reply r) {
    std::lock_guard lock(mu_);
    replies_[path] = std::move(r);
  }
  std::vector<Seen> Requests() {
    std::lock_guard lock(mu_);
    return seen_;
  }
  std::vector<std::string> Targets() {
    std::vector<std::string> out;
    for (const Seen& s : Requests()) out.push_back(s.method + " " + s.target);
    return out;
  }
  void Forget() {
    std::lock_guard lock(mu_);
    seen_.clear();
  }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mu_;
  std::vector<Seen> seen_;
  std::map<std::string, Reply> replies_;
};

// A connection with the framing the operations rely on: "/api/v2/" and the
// uri without one leading slash, GET without a body and POST with one, only
// status 200 succeeds. Counts how often it is asked and initialised.
class HttpConn : public model::TuningSvcConn {
 public:
  explicit HttpConn(int port) : port_(port) {}

  errors::Status Init() override {
    ++inits;
    if (initError) return errors::Fail(errors::New(*initError));
    connected = true;
    return {};
  }
  bool IsConnected() override {
    ++asked;
    return connected;
  }
  errors::Result<std::string> SendRequest(std::string_view uri, std::string_view body) override {
    if (uri.starts_with('/')) uri.remove_prefix(1);
    const std::string path = "/api/v2/" + std::string(uri);
    httplib::Client client("127.0.0.1", port_);
    client.set_url_encode(false);
    auto res = body.empty() ? client.Get(path) : client.Post(path, std::string(body), "");
    if (!res) return errors::Fail(errors::Error::Foreign("transport: " + httplib::to_string(res.error())));
    if (res->status != 200) {
      return errors::Fail(
          errors::Errorf("request {} return non ok response code: {}, body: {}", path, res->status, res->body));
    }
    return res->body;
  }

  bool connected = true;
  std::optional<std::string> initError;
  int inits = 0;
  int asked = 0;

 private:
  int port_;
};

inline std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Every test gets a service, a state whose connection reaches it, a clock
// of its own, a scratch directory and the log file inside it.
class OpsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/ops-test-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir = tmpl;
    logFd_ = logs::detail::createTarget(false, (dir / "tool.log").string(), false);
    logs::detail::useDescriptor(logFd_);
    auto c = std::make_unique<HttpConn>(service.Port());
    conn = c.get();
    state.TuningCon = std::move(c);
    state.Out = &terminal;
    state.Now = [this] { return now; };
  }
  void TearDown() override {
    logs::detail::useDescriptor(-1);
    ::close(logFd_);
    std::filesystem::remove_all(dir);
  }

  std::string Log() const { return ReadFile(dir / "tool.log"); }
  // The log lines as "INFO: message", without stamp and source place.
  std::vector<std::string> LogLines() const {
    std::vector<std::string> out;
    std::istringstream in(Log());
    for (std::string line; std::getline(in, line);) {
      const size_t level = line.find(": ");
      const size_t place = line.find(".cpp:");
      const size_t colon = place == std::string::npos ? std::string::npos : line.find(": ", place);
      if (level == std::string::npos || colon == std::string::npos) continue;
      out.push_back(line.substr(0, level + 2) + line.substr(colon + 2));
    }
    return out;
  }
  void Assets(std::vector<std::string> ids) { state.tuningConfig.AssetsIds = std::move(ids); }

  Service service;
  RecordingOutput terminal;  // what the operations print
  model::State state;
  HttpConn* conn = nullptr;
  model::Clock::time_point now = model::Clock::time_point{} + std::chrono::hours(1000);
  std::filesystem::path dir;

 private:
  int logFd_ = -1;
};

}  // namespace ops_test
