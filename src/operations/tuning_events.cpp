#include <string>
#include <vector>

#include <fmt/format.h>

#include "logs/log.h"
#include "model/decode.h"
#include "operations/connect.h"
#include "operations/operations.h"
#include "text/url.h"
#include "text/visible.h"

namespace operations {

namespace {

constexpr std::string_view kContext = "failed to get tuninf events";

}  // namespace

errors::Result<AssetsFetch<model::TuneEvent>> handleGetTuning(model::State& state, std::string_view review) {
  auto fetched = FetchTuningEvents(state, state.tuningConfig.AssetsIds, review);
  if (!fetched) return errors::Fail(fetched.error());
  if (auto failed = detail::EveryAssetFailed(fetched->failures, state.tuningConfig.AssetsIds.size(), kContext)) {
    return errors::Fail(*failed);
  }
  return fetched;
}

errors::Result<AssetsFetch<model::TuneEvent>> FetchTuningEvents(model::State& state,
                                                                const std::vector<std::string>& assetIds,
                                                                std::string_view review) {
  if (auto st = detail::Connect(state, kContext); !st) return errors::Fail(st.error());
  if (auto st = TriggerProcessing(state); !st) {
    return errors::Fail(errors::Wrap(st.error(), std::string(kContext)));
  }

  AssetsFetch<model::TuneEvent> fetched;
  for (const std::string& assetId : assetIds) {
    const std::string shownId = text::Visible(assetId);
    logs::InfoLog.Print(fmt::format("Getting tuning events for asset: {}\n", shownId));
    auto answer =
        state.TuningCon->SendRequest("assets/" + text::PathEscape(assetId) + "/tuning" + std::string(review), "");
    if (!answer) {
      logs::WarnLog.Print(
          fmt::format("Cannot get tuning events for asset: {}, err: {}\n", shownId, answer.error().Detailed()));
      fetched.failures.push_back({assetId, answer.error()});
      continue;
    }
    auto decoded = model::DecodeTuningEvents(*answer);
    if (!decoded) {
      // An asset without suggestions is answered with a plain message
      // instead of an empty list.
      if (answer->find("Tuning events not found") != std::string::npos) {
        logs::WarnLog.Print(
            fmt::format("Tuning event response for asset: {} is: {}\n", shownId, text::Visible(*answer)));
      } else {
        logs::WarnLog.Print("Error while Unmarshaling tuning answer");
        fetched.failures.push_back({assetId, errors::Wrap(decoded.error(), "Error while Unmarshaling tuning answer")});
      }
      continue;
    }
    if (decoded->TuningEvents.empty()) {
      logs::InfoLog.Print(fmt::format("Tuning event response for asset: {} is empty", shownId));
      continue;
    }
    int64_t displayId = 1;
    for (model::TuneEvent& event : decoded->TuningEvents) {
      event.DisplayID = displayId++;
      event.AssetId = assetId;
      fetched.records.push_back(std::move(event));
    }
  }
  // Said only when something came back: after every asset failed the log
  // must not read as a success.
  if (assetIds.empty() || fetched.failures.size() < assetIds.size()) {
    logs::InfoLog.Print("Successfully got tuning events");
  }
  return fetched;
}

errors::Result<AssetsFetch<model::TuneEvent>> GetTuningEvents(model::State& state) {
  return handleGetTuning(state, "");
}

errors::Result<AssetsFetch<model::TuneEvent>> GetTuningEventsDecided(model::State& state) {
  return handleGetTuning(state, "/review");
}

}  // namespace operations
