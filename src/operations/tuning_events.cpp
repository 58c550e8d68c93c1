#include <string>
#include <vector>

#include <fmt/format.h>

#include "logs/log.h"
#include "model/decode.h"
#include "operations/connect.h"
#include "operations/operations.h"
#include "text/url.h"
#include "text/utf8.h"
#include "text/visible.h"

namespace operations {
namespace {

// An event's ID goes back to the service as it came, in the logs request and
// in the decisions. The decisions are JSON, which cannot carry bytes that are
// not UTF-8 (the writer replaces them), so a decision for such an event would
// name another event and be lost. Such an event is left out, with a warning.
bool SendableId(std::string_view id) {
  for (size_t i = 0; i < id.size();) {
    const text::Rune r = text::DecodeRune(id, i);
    if (!r.valid) return false;
    i += r.size;
  }
  return true;
}

// Kept as written, slip included: operators' scripts and recorded sessions
// match this text.
constexpr std::string_view kFetchFailed = "failed to get tuninf events";

}  // namespace

errors::Result<AssetsFetch<model::TuneEvent>> handleGetTuning(model::State& state, std::string_view review) {
  auto fetched = FetchTuningEvents(state, state.tuningConfig.AssetsIds, review);
  if (!fetched) return errors::Fail(fetched.error());
  if (auto failed = detail::EveryAssetFailed(fetched->failures, state.tuningConfig.AssetsIds.size(), kFetchFailed)) {
    return errors::Fail(*failed);
  }
  return fetched;
}

errors::Result<AssetsFetch<model::TuneEvent>> FetchTuningEvents(model::State& state,
                                                                const std::vector<std::string>& assetIds,
                                                                std::string_view review) {
  if (auto st = detail::ConnectAndTrigger(state, kFetchFailed); !st) return errors::Fail(st.error());

  AssetsFetch<model::TuneEvent> fetched;
  ports::ProgressLine progress(*state.Aids, review.empty() ? "Fetching suggestions" : "Fetching decided suggestions",
                               assetIds.size());
  for (const std::string& assetId : assetIds) {
    progress.Advance();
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
      if (!SendableId(event.ID)) {
        logs::WarnLog.Print(fmt::format(
            "Leaving out tuning event {:?} of asset: {}: its ID is not valid UTF-8, so no decision could be sent for it",
            event.ID, shownId));
        fetched.leftOut.push_back({assetId, std::move(event.ID)});
        continue;
      }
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
