// A stand-in tuning service on 127.0.0.1, reached over real HTTP: it records
// every request as it arrived and answers from a table kept by path, or with
// a handler the test writes (a well-behaved or a hostile server). Handlers
// that wait (a hang, a slow drip) look at Stopping() so that the server can
// shut down at the end of the test.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace test_support {

struct SeenRequest {
  std::string method;
  std::string target;  // path and query as sent, before any decoding
  std::string body;
  httplib::Params params;
  httplib::Headers headers;
  int remotePort = 0;
};

struct Reply {
  Reply(int status = 200, std::string body = "", std::string location = "")
      : status(status), body(std::move(body)), location(std::move(location)) {}

  int status;
  std::string body;
  std::string location;  // a Location header when not empty
  // How long the service waits before it answers; it never answers before
  // it stops with hang.
  std::chrono::milliseconds delay{0};
  bool hang = false;
};

class StandInService {
 public:
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

  // fallback answers every path without a reply or handler of its own.
  explicit StandInService(Reply fallback = {}) : fallback_(std::move(fallback)) {
    auto handle = [this](const httplib::Request& req, httplib::Response& res) {
      Reply r;
      Handler handler;
      {
        std::lock_guard lock(mu_);
        seen_.push_back({req.method, req.target, req.body, req.params, req.headers, req.remote_port});
        const std::string path = req.target.substr(0, req.target.find('?'));
        const auto it = replies_.find(path);
        r = it != replies_.end() ? it->second : fallback_;
        const auto own = handlers_.find(req.path);
        if (own != handlers_.end()) handler = own->second;
        mostAtOnce_ = std::max(mostAtOnce_, ++atOnce_);
      }
      if (handler) {
        handler(req, res);
        std::lock_guard lock(mu_);
        --atOnce_;
        return;
      }
      const auto until = std::chrono::steady_clock::now() + r.delay;
      while (!stopping_ && (r.hang || std::chrono::steady_clock::now() < until)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      res.status = r.status;
      if (!r.location.empty()) res.set_header("Location", r.location);
      res.set_content(r.body, "text/plain");
      std::lock_guard lock(mu_);
      --atOnce_;
    };
    // A thread for every connection a concurrent client keeps open.
    server_.new_task_queue = [] { return new httplib::ThreadPool(32); };
    // Connections are kept open for reuse; a short idle time keeps the
    // server's shutdown quick.
    server_.set_keep_alive_timeout(1);
    server_.set_keep_alive_max_count(100000);
    // Any path, line breaks in decoded IDs included.
    server_.Get(R"([\s\S]*)", handle);
    server_.Post(R"([\s\S]*)", handle);
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) {
      ADD_FAILURE() << "the stand-in service found no port";
      return;
    }
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~StandInService() {
    stopping_ = true;
    server_.stop();
    if (thread_.joinable()) thread_.join();
  }
  StandInService(const StandInService&) = delete;
  StandInService& operator=(const StandInService&) = delete;

  int Port() const { return port_; }
  std::string Host() const { return "127.0.0.1:" + std::to_string(port_); }
  std::string Url(const std::string& path) const { return "http://" + Host() + path; }
  bool Stopping() const { return stopping_; }
  // Waits, a little at a time, until the stand-in stops.
  void WaitForStop() const {
    while (!stopping_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }

  // The handler of one (decoded) path; it answers instead of the table.
  void Handle(const std::string& path, Handler handler) {
    std::lock_guard lock(mu_);
    handlers_[path] = std::move(handler);
  }

  // The reply for one path as sent (without the query).
  void Answer(const std::string& path, Reply r) {
    std::lock_guard lock(mu_);
    replies_[path] = std::move(r);
  }
  std::vector<SeenRequest> Requests() {
    std::lock_guard lock(mu_);
    return seen_;
  }
  // "METHOD target" of every request, in order.
  std::vector<std::string> Targets() {
    std::vector<std::string> out;
    for (const SeenRequest& s : Requests()) out.push_back(s.method + " " + s.target);
    return out;
  }
  void Forget() {
    std::lock_guard lock(mu_);
    seen_.clear();
    mostAtOnce_ = 0;
  }
  // The most requests the service was answering at one time.
  int MostAtOnce() {
    std::lock_guard lock(mu_);
    return mostAtOnce_;
  }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mu_;
  std::vector<SeenRequest> seen_;
  std::map<std::string, Reply> replies_;
  std::map<std::string, Handler> handlers_;
  const Reply fallback_;
  std::atomic<bool> stopping_{false};
  int atOnce_ = 0;
  int mostAtOnce_ = 0;
};

}  // namespace test_support
