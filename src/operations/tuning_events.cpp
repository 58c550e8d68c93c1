#include <string>
#include <vector>

#include <fmt/format.h>

#include "logs/log.h"
#include "model/decode.h"
#include "operations/connect.h"
#include "operations/operations.h"
#include "text/url.h"

namespace operations {

errors::Result<std::vector<model::TuneEvent>> handleGetTuning(model::State& state, std::string_view review) {
  constexpr std::string_view kContext = "failed to get tuninf events";
  if (auto st = detail::Connect(state, kContext); !st) return errors::Fail(st.error());
  if (auto st = TriggerProcessing(state); !st) {
    return errors::Fail(errors::Wrap(st.error(), std::string(kContext)));
  }

  std::vector<model::TuneEvent> events;
  ports::ProgressLine progress(*state.Aids, review.empty() ? "Fetching suggestions" : "Fetching decided suggestions",
                               state.tuningConfig.AssetsIds.size());
  for (const std::string& assetId : state.tuningConfig.AssetsIds) {
    progress.Advance();
    logs::InfoLog.Print(fmt::format("Getting tuning events for asset: {}\n", assetId));
    auto answer =
        state.TuningCon->SendRequest("assets/" + text::PathEscape(assetId) + "/tuning" + std::string(review), "");
    if (!answer) {
      logs::WarnLog.Print(
          fmt::format("Cannot get tuning events for asset: {}, err: {}\n", assetId, answer.error().Detailed()));
      continue;
    }
    auto decoded = model::DecodeTuningEvents(*answer);
    if (!decoded) {
      // An asset without suggestions is answered with a plain message
      // instead of an empty list.
      if (answer->find("Tuning events not found") != std::string::npos) {
        logs::WarnLog.Print(fmt::format("Tuning event response for asset: {} is: {}\n", assetId, *answer));
      } else {
        logs::WarnLog.Print("Error while Unmarshaling tuning answer");
      }
      continue;
    }
    if (decoded->TuningEvents.empty()) {
      logs::InfoLog.Print(fmt::format("Tuning event response for asset: {} is empty", assetId));
      continue;
    }
    int64_t displayId = 1;
    for (model::TuneEvent& event : decoded->TuningEvents) {
      event.DisplayID = displayId++;
      event.AssetId = assetId;
      events.push_back(std::move(event));
    }
  }
  logs::InfoLog.Print("Successfully got tuning events");
  return events;
}

errors::Result<std::vector<model::TuneEvent>> GetTuningEvents(model::State& state) {
  return handleGetTuning(state, "");
}

errors::Result<std::vector<model::TuneEvent>> GetTuningEventsDecided(model::State& state) {
  return handleGetTuning(state, "/review");
}

}  // namespace operations
