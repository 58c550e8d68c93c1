// The interfaces through which the parts of the tool meet.
#pragma once

#include <functional>
#include <memory>
#include <optional>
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

// The body of an answer, piece by piece as it arrives.
class AnswerSource {
 public:
  virtual ~AnswerSource() = default;
  // The next piece, valid until the next call; an empty piece at the end. A
  // failure to receive the rest comes back as the error of the request, and
  // every later call gives it again.
  virtual errors::Result<std::string_view> Next() = 0;
};

// A whole answer already in memory, handed on in pieces of at most `piece`
// bytes (all at once by default).
class TextSource final : public AnswerSource {
 public:
  explicit TextSource(std::string_view text, size_t piece = std::string_view::npos) : rest_(text), piece_(piece) {}
  errors::Result<std::string_view> Next() override {
    std::string_view next = rest_.substr(0, piece_);
    rest_.remove_prefix(next.size());
    return next;
  }

 private:
  std::string_view rest_;
  size_t piece_;
};

// How a request of a fetch over several assets may be cut short, and what it
// tells the fetch back.
struct RequestControl {
  // Asked before the request is sent and while it waits: a reason to give up
  // now (the request then fails with it), or nothing.
  std::function<std::optional<std::string>()> stopReason;
  // Set when the request failed because it passed one of its time limits:
  // that reason, which the fetch gives to its requests that come later.
  std::optional<std::string> timeLimitPassed;
};

// The requests to the tuning service.
class TuningRequests {
 public:
  virtual ~TuningRequests() = default;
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
  // The same exchange for an answer that is read as it arrives: read pulls
  // the body of a successful answer from its source, and whatever read leaves
  // unread is not received. The result is the failure of the request, also
  // one that read met while pulling; none when read got what it pulled.
  // control (may be null) can cut the request short. A connection that cannot
  // stream holds the answer whole first.
  virtual errors::Status SendRequestReading(std::string_view uri, std::string_view body, RequestControl* control,
                                            const std::function<void(AnswerSource&)>& read) {
    if (control != nullptr && control->stopReason) {
      if (auto reason = control->stopReason()) return errors::Fail(errors::Error::Foreign(*reason));
    }
    auto answer = SendRequest(uri, body);
    if (!answer) return errors::Fail(answer.error());
    TextSource source(*answer);
    read(source);
    return {};
  }
  // Wakes a request in progress on another thread, so that it asks its
  // control again at once. Safe from any thread.
  virtual void Interrupt() {}
};

// A connection to the tuning service.
class TuningSvcConn : public TuningRequests {
 public:
  virtual errors::Status Init() = 0;
  virtual bool IsConnected() = 0;
  // A requester of its own for one worker of a concurrent fetch, with its
  // own connection to the service, used on that worker's thread beside the
  // others; asked for after Init. None when the connection serves one request
  // at a time: a fetch then goes through the connection itself, one asset
  // after another.
  virtual std::unique_ptr<TuningRequests> NewRequester() { return nullptr; }
  // host:port of the service as found, for the operator and for a look at
  // whether something listens there; empty while not found, or when the
  // connection has no address of its own.
  virtual std::string Address() const { return {}; }
};

// Reads the agent's rules policy and returns its asset IDs.
class AgentGetter {
 public:
  virtual ~AgentGetter() = default;
  virtual errors::Result<std::vector<std::string>> GetAssetIDs(State& state, Config& config) = 0;
};

}  // namespace model
