// The interfaces through which the parts of the tool meet.
#pragma once

#include <cstdint>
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

// Parsing of numbers typed by the operator.
class Validator {
 public:
  virtual ~Validator() = default;
  // A decimal integer; anything else ends the process with a logged message.
  virtual int64_t GetIntValue(std::string_view text) = 0;
  virtual bool IsExistsInList(std::string_view text, const std::vector<std::string>& list) = 0;
};

// A connection to the tuning service.
class TuningSvcConn {
 public:
  virtual ~TuningSvcConn() = default;
  virtual errors::Status Init() = 0;
  virtual bool IsConnected() = 0;
  // An empty body makes a GET, a non-empty one a POST. Only status 200 succeeds.
  virtual errors::Result<std::string> SendRequest(std::string_view uri, std::string_view body) = 0;
  // Takes the pieces of an answer; false when no more is wanted (the taker
  // keeps its reason), which ends the exchange as a failure.
  using BodySink = std::function<bool(std::string_view)>;
  // The same exchange, but the body of a successful answer is handed to sink
  // piece by piece as it arrives, so a large answer is never held whole. A
  // connection that cannot stream hands it over in one piece.
  virtual errors::Status SendRequestTo(std::string_view uri, std::string_view body, const BodySink& sink) {
    auto answer = SendRequest(uri, body);
    if (!answer) return errors::Fail(answer.error());
    if (!sink(*answer)) return errors::Fail(errors::New("the answer was not taken"));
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
