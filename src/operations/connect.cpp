#include <chrono>
#include <string>
#include <vector>

#include "logs/log.h"
#include "model/wire.h"
#include "operations/connect.h"
#include "operations/operations.h"
#include "text/duration.h"
#include "text/visible.h"

namespace operations {

namespace detail {

errors::Status Connect(model::State& state, std::string_view context) {
  // Once the run is stopping, nothing more is asked of the service: its
  // answer could reach no one.
  if (state.Stopping()) return errors::Fail(errors::Wrap(errors::New("the run is stopping"), std::string(context)));
  if (state.TuningCon->IsConnected()) return {};
  if (auto st = state.TuningCon->Init(); !st) return errors::Fail(errors::Wrap(st.error(), std::string(context)));
  return {};
}

errors::Status ConnectAndTrigger(model::State& state, std::string_view context) {
  if (auto st = Connect(state, context); !st) return st;
  if (auto st = TriggerProcessing(state); !st) return errors::Fail(errors::Wrap(st.error(), std::string(context)));
  return {};
}

}  // namespace detail

namespace {

// Processing the tables is heavy on the service's side, so it is asked for at
// most this often; the fetches in between read the last results.
constexpr std::chrono::seconds kTriggerInterval{300};

std::string EscapeQuotes(std::string_view body) {
  std::string out;
  out.reserve(body.size());
  for (char c : body) {
    if (c == '"') out += '\\';
    out += c;
  }
  return out;
}

}  // namespace

errors::Status TriggerProcessing(model::State& state) {
  if (state.LastTuningTrigger) {
    const auto elapsed = state.Now() - *state.LastTuningTrigger;
    if (elapsed < kTriggerInterval) {
      logs::InfoLog.Print("do not trigger processing, time from last trigger: " +
                          text::DurationText(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed)));
      return {};
    }
  }

  std::vector<model::MgmtBody> mBody;
  mBody.reserve(state.tuningConfig.AssetsIds.size());
  for (const std::string& id : state.tuningConfig.AssetsIds) mBody.push_back({id, ""});
  const std::string body = model::WriteMgmtBodies(mBody);
  // JSON lets DEL and the C1 controls of an asset ID through.
  logs::InfoLog.Print("Got body: " + text::Visible(EscapeQuotes(body)));

  if (auto answer = state.TuningCon->SendRequest("/process-table", body); !answer) {
    return errors::Fail(errors::Wrap(answer.error(), "Failed to call logs process table"));
  }
  state.LastTuningTrigger = state.Now();
  logs::InfoLog.Print("Successfully triggered processing");
  return {};
}

}  // namespace operations
