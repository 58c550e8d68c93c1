/*
 * Answers the HTTP requests of the simulated service. Handle records the request, lets Resolve
 * turn method and path into a Route, refuses what does not fit, then applies a configured fault or
 * passes the call to the store. The waiting and endless answers poll the shared flag stopping_, so
 * that a shutdown is not held up by them.
 */
#include "service/api.h"

#include <fmt/core.h>

#include <chrono>
#include <thread>
#include <vector>

#include "common/names.h"
#include "service/faults.h"

namespace sim {
namespace {

constexpr std::string_view kRoot = "/api/v2/";

// Empty pieces are kept, so "a//b" gives three parts and an empty string gives one empty part.
std::vector<std::string> Split(std::string_view s, char sep) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    size_t at = s.find(sep, start);
    // After the last separator at is npos and the count is huge; substr clips it to the end of the
    // text.
    parts.emplace_back(s.substr(start, at - start));
    if (at == std::string_view::npos) break;
    start = at + 1;
  }
  return parts;
}

// The value of the first "id" parameter of the raw query.
std::optional<std::string> QueryId(std::string_view query) {
  for (const auto& pair : Split(query, '&')) {
    auto eq = pair.find('=');
    // A parameter without "=" is all key, and its value is taken as empty.
    std::string key = pair.substr(0, eq);
    if (QueryDecode(key) != "id") continue;
    return QueryDecode(eq == std::string::npos ? std::string() : pair.substr(eq + 1));
  }
  return std::nullopt;
}

// Which endpoint a request is for, with the decoded asset ID when it has one.
struct Route {
  std::string endpoint;  // empty when the path names no endpoint
  std::string asset;
  bool bad_escape = false;
  // The path is known but not with this method; endpoint is then empty too.
  bool wrong_method = false;
};

Route Resolve(const std::string& method, std::string_view path) {
  Route r;
  if (!path.starts_with(kRoot)) return r;
  // Splitting comes before decoding, so an escaped slash inside an asset ID does not start a new
  // segment. For example "/api/v2/assets/a1/tuning/review" gives assets, a1, tuning and review.
  auto seg = Split(path.substr(kRoot.size()), '/');
  // Sets the endpoint when the method matches; a false result lets the caller report a wrong
  // method instead of an unknown path.
  auto want = [&](const char* m, const char* endpoint) {
    if (method == m) {
      r.endpoint = endpoint;
      return true;
    }
    return false;
  };
  if (seg.size() == 1 && seg[0] == "process-table") {
    if (!want("POST", "process-table")) r.wrong_method = true;
    return r;
  }
  if (seg.size() < 3 || seg.size() > 4 || seg[0] != "assets") return r;
  auto asset = PercentDecode(seg[1]);
  if (!asset) {
    r.bad_escape = true;
    return r;
  }
  r.asset = *asset;
  bool known = true;
  // Four segments are valid for tuning/review alone. A trailing slash, as in "assets/a1/logs/",
  // adds an empty fourth segment and so names no endpoint.
  if (seg.size() == 4) {
    known = seg[2] == "tuning" && seg[3] == "review";
    if (known && !want("GET", "review")) r.wrong_method = true;
  } else if (seg[2] == "statistics") {
    if (!want("GET", "statistics")) r.wrong_method = true;
  } else if (seg[2] == "logs") {
    if (!want("GET", "logs")) r.wrong_method = true;
  } else if (seg[2] == "tuning") {
    // One path serves two endpoints: GET reads the tuning events and POST submits decisions.
    if (!want("GET", "tuning") && !want("POST", "decisions")) r.wrong_method = true;
  } else {
    known = false;
  }
  if (!known) r.asset.clear();
  return r;
}

void Send(httplib::Response& res, const Answer& a) {
  res.status = a.status;
  res.set_content(a.body, a.content_type.c_str());
}

}  // namespace

// Keeps the handler's thread busy until stopping_ is set, which is noticed within about 50 ms.
void Api::Hang() const {
  while (!stopping_.load()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

// The steady clock keeps the delay independent of changes to the system time. A stop ends the wait
// early.
void Api::Wait(std::chrono::milliseconds delay) const {
  const auto until = std::chrono::steady_clock::now() + delay;
  while (!stopping_.load() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void Api::SendEndless(httplib::Response& res) const {
  res.status = 200;
  // The library calls this provider repeatedly after Handle has returned, so the Api object must
  // still exist then. The lambda is mutable because header has to turn false after the first
  // block, which puts the CSV heading out once. Returning false, on a stop or a failed write, ends
  // the answer.
  res.set_chunked_content_provider("text/csv", [this, header = true](size_t, httplib::DataSink& sink) mutable {
    std::string block = header ? "time,sourceIp,matchedSample\n" : "";
    header = false;
    while (block.size() < 64 * 1024) block += "2024-11-15T08:10:20Z,10.0.0.7,\"an endless answer, row after row\"\n";
    return !stopping_.load() && sink.write(block.data(), block.size());
  });
}

void Api::Handle(const httplib::Request& req, httplib::Response& res) {
  // Recording comes first so that refused requests are recorded too. A failure to record is
  // printed and the request is still answered.
  if (auto err = recorder_.Record(req); !err.empty()) fmt::print(stderr, "sim service: {}\n", err);

  // The raw target is used because the library's path is already decoded, which would hide escaped
  // slashes from Resolve.
  std::string_view target = req.target;
  auto q = target.find('?');
  std::string_view path = target.substr(0, q);
  std::string_view query = q == std::string_view::npos ? std::string_view() : target.substr(q + 1);

  Route route = Resolve(req.method, path);
  // A bad escape or a wrong method also leaves the endpoint empty, so both must be tested before
  // the 404.
  if (route.bad_escape) return Send(res, Answer{400, "invalid escape in asset ID"});
  if (route.wrong_method) return Send(res, Answer{405, "method not allowed"});
  if (route.endpoint.empty()) return Send(res, Answer{404, "404 page not found"});

  auto fault = FindFault(store_.Dir(), route.endpoint, route.asset);
  if (!fault) return Send(res, Answer{500, "sim: " + fault.error()});
  // Two layers: the outer value says the lookup worked, the inner one whether a fault applies.
  if (*fault) {
    const Fault& f = **fault;
    switch (f.action) {
      case FaultAction::kRespond:
        return Send(res, Answer{f.status, f.body});
      case FaultAction::kGarbage:
        return Send(res, Answer{200, GarbageFor(route.endpoint)});
      case FaultAction::kNotFound:
        return Send(res, Answer{200, "Tuning events not found"});
      case FaultAction::kHang:
        Hang();
        return Send(res, Answer{503, "service stopping"});
      // The one action that goes on to the normal answer after its delay; the others return from
      // here.
      case FaultAction::kSlow:
        Wait(std::chrono::milliseconds(f.delayMs));
        break;
      case FaultAction::kEndless:
        return SendEndless(res);
    }
  }

  const std::string& e = route.endpoint;
  if (e == "process-table") return Send(res, Answer{200, ""});
  if (e == "statistics") return Send(res, store_.Statistics(route.asset));
  // The flag separates the two views of the same store call: false for tuning, true for review.
  if (e == "tuning") return Send(res, store_.Tuning(route.asset, false));
  if (e == "review") return Send(res, store_.Tuning(route.asset, true));
  if (e == "decisions") return Send(res, store_.Decide(route.asset, req.body));
  // logs
  auto id = QueryId(query);
  if (!id) return Send(res, Answer{400, "missing or badly escaped query parameter: id"});
  return Send(res, store_.Logs(route.asset, *id));
}

}  // namespace sim
