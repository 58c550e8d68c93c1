// A tuning service stand-in for the screens: canned answers by request path,
// a record of what was sent, and a state wired to it.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "errors/error.h"
#include "menus/main_menu.h"
#include "model/state.h"
#include "support/recording_output.h"

namespace menus_test {

class FakeService : public model::TuningSvcConn {
 public:
  errors::Status Init() override { return {}; }
  bool IsConnected() override { return true; }
  // Paths without a canned answer get an empty answer, as from a quiet service.
  errors::Result<std::string> SendRequest(std::string_view uri, std::string_view body) override {
    sent.push_back({std::string(uri), std::string(body)});
    if (auto it = answers.find(std::string(uri)); it != answers.end()) return it->second;
    return std::string();
  }
  void Fail(const std::string& uri, std::string message) { answers[uri] = errors::Fail(errors::New(message)); }
  // The bodies posted to uri, in order.
  std::vector<std::string> Posted(const std::string& uri) const {
    std::vector<std::string> out;
    for (const auto& [u, body] : sent) {
      if (u == uri && !body.empty()) out.push_back(body);
    }
    return out;
  }

  std::map<std::string, errors::Result<std::string>> answers;
  std::vector<std::pair<std::string, std::string>> sent;
};

// A run's state with an agent, the given assets and the fake service.
struct World {
  explicit World(std::vector<std::string> assets) {
    auto owned = std::make_unique<FakeService>();
    service = owned.get();
    state.TuningCon = std::move(owned);
    state.Out = &out;
    state.AgentIsRunning = true;
    state.tuningConfig.AssetsIds = std::move(assets);
  }

  // What fn wrote to standard output.
  template <typename Fn>
  std::string Printed(Fn&& fn) {
    out.TakeOut();
    fn();
    return out.TakeOut();
  }

  RecordingOutput out;
  model::State state;
  FakeService* service = nullptr;
  std::shared_ptr<menus::MainMenu> main = menus::NewMainMenu();
};

// One event mapping as the service writes it.
inline std::string EventJson(const std::string& id, const std::string& title, const std::string& decision = "undecided",
                             const std::string& type = "url") {
  return fmt::format(
      R"({{"id":"{}","eventTitle":"{}","decision":"{}","eventType":"{}","severity":"High",)"
      R"("metrics":[{{"metric":"urls","count":4}}],"attackTypes":["SQL Injection"]}})",
      id, title, decision, type);
}

inline std::string EventsAnswer(const std::vector<std::string>& events) {
  std::string out = R"({"tuningEvents":[)";
  for (size_t i = 0; i < events.size(); ++i) out += (i ? "," : "") + events[i];
  return out + "]}";
}

}  // namespace menus_test
