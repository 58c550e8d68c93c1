// The interfaces through which the parts of the tool meet.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "errors/error.h"

namespace model {

struct State;
struct Config;
class MenuStage;

// A stage as the stage loop holds it: holding it keeps the stage alive (see
// menus/menu.h for who else keeps which screen). Empty ends the run.
using StagePtr = std::shared_ptr<MenuStage>;

// One interactive screen driven by the stage loop.
class MenuStage {
 public:
  virtual ~MenuStage() = default;
  virtual void Display(State& state) = 0;
  virtual StagePtr Handle(State& state, const std::string& answer) = 0;
  virtual std::string InputMsg() const = 0;
};

// A connection to the tuning service.
class TuningSvcConn {
 public:
  virtual ~TuningSvcConn() = default;
  virtual errors::Status Init() = 0;
  virtual bool IsConnected() = 0;
  // An empty body makes a GET, a non-empty one a POST. Only status 200 succeeds.
  virtual errors::Result<std::string> SendRequest(std::string_view uri, std::string_view body) = 0;
  // The same exchange, but the body of a successful answer is handed to sink
  // piece by piece as it arrives, so a large answer is never held whole. A
  // connection that cannot stream hands it over in one piece.
  virtual errors::Status SendRequestTo(std::string_view uri, std::string_view body,
                                       const std::function<void(std::string_view)>& sink) {
    auto answer = SendRequest(uri, body);
    if (!answer) return errors::Fail(answer.error());
    sink(*answer);
    return {};
  }
};

// Reads the agent's rules policy and returns its asset IDs.
class AgentGetter {
 public:
  virtual ~AgentGetter() = default;
  virtual errors::Result<std::vector<std::string>> GetAssetIDs(State& state, Config& config) = 0;
};

}  // namespace model
