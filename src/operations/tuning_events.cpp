#include <string>
#include <vector>

#include <fmt/format.h>

#include "logs/log.h"
#include "model/decode_stream.h"
#include "operations/connect.h"
#include "operations/fetch_each.h"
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
// An asset without suggestions is answered with a plain message instead of
// an empty list.
constexpr std::string_view kNotFound = "Tuning events not found";

// The beginning of an answer as the log shows it, and how much more it had.
std::string shownAnswer(const model::StreamedAnswer<model::TuningEventsResponse>& read) {
  if (read.size <= read.head.size()) return text::Visible(read.head);
  return text::Visible(fmt::format("{}... [{} more bytes cut]", read.head, read.size - read.head.size()));
}

detail::AssetEnd fetchOne(std::string_view review, detail::AssetLane& lane, const std::string& assetId,
                          detail::AssetResult<model::TuneEvent>& result) {
  const std::string shownId = text::Visible(assetId);
  logs::InfoLog.Print(fmt::format("Getting tuning events for asset: {}\n", shownId));
  model::StreamLimits limits;
  limits.lookFor = kNotFound;
  model::StreamedAnswer<model::TuningEventsResponse> read;
  auto sent = lane.requests.SendRequestReading("assets/" + text::PathEscape(assetId) + "/tuning" + std::string(review),
                                               "", &lane.control, [&](model::AnswerSource& answer) {
                                                 read = model::ReadTuningEvents(answer, lane.budget, limits);
                                               });
  if (lane.budget.Deferred()) return detail::AssetEnd::kDeferred;
  auto fail = [&](const errors::Error& error) {
    logs::WarnLog.Print(fmt::format("Cannot get tuning events for asset: {}, err: {}\n", shownId, error.Detailed()));
    result.failure = AssetFailure{assetId, error};
    return detail::AssetEnd::kDone;
  };
  if (!sent) return fail(sent.error());
  using Verdict = model::StreamedAnswer<model::TuningEventsResponse>::Verdict;
  if (read.verdict == Verdict::kBudgetSaidNo) return fail(lane.budget.Refusal());
  if (read.verdict != Verdict::kDecoded) {
    if (read.found) {
      logs::WarnLog.Print(fmt::format("Tuning event response for asset: {} is: {}\n", shownId, shownAnswer(read)));
    } else {
      logs::WarnLog.Print("Error while Unmarshaling tuning answer");
      result.failure = AssetFailure{assetId, errors::Wrap(read.error, "Error while Unmarshaling tuning answer")};
    }
    return detail::AssetEnd::kDone;
  }
  std::vector<model::TuneEvent>& events = read.value.TuningEvents;
  if (events.empty()) {
    logs::InfoLog.Print(fmt::format("Tuning event response for asset: {} is empty", shownId));
    return detail::AssetEnd::kDone;
  }
  std::erase_if(events, [&](model::TuneEvent& event) {
    if (SendableId(event.ID)) return false;
    logs::WarnLog.Print(fmt::format(
        "Leaving out tuning event {:?} of asset: {}: its ID is not valid UTF-8, so no decision could be sent for it",
        event.ID, shownId));
    result.leftOut.push_back({assetId, std::move(event.ID)});
    return true;
  });
  // Every event gets its own copy of the asset's ID, which counts too.
  if (!lane.budget.Take(model::HeapBytes(assetId) * events.size())) {
    if (lane.budget.Deferred()) return detail::AssetEnd::kDeferred;
    return fail(lane.budget.Refusal());
  }
  int64_t displayId = 1;
  for (model::TuneEvent& event : events) {
    event.DisplayID = displayId++;
    event.AssetId = assetId;
  }
  result.records = std::move(events);
  return detail::AssetEnd::kDone;
}

}  // namespace

errors::Result<AssetsFetch<model::TuneEvent>> FetchTuningEvents(model::State& state, std::string_view review) {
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
  AssetsFetch<model::TuneEvent> fetched;
  auto streamed = StreamTuningEvents(state, assetIds, review, detail::KeepIn(fetched.records));
  if (!streamed) return errors::Fail(streamed.error());
  fetched.failures = std::move(streamed->failures);
  fetched.leftOut = std::move(streamed->leftOut);
  return fetched;
}

errors::Result<AssetsFetch<model::TuneEvent>> StreamTuningEvents(model::State& state,
                                                                 const std::vector<std::string>& assetIds,
                                                                 std::string_view review,
                                                                 const RecordsTaker<model::TuneEvent>& take) {
  if (auto st = detail::ConnectAndTrigger(state, kFetchFailed); !st) return errors::Fail(st.error());
  auto fetched = detail::FetchEach<model::TuneEvent>(
      state, assetIds, review.empty() ? "Fetching suggestions" : "Fetching decided suggestions",
      [review](detail::AssetLane& lane, const std::string& assetId, detail::AssetResult<model::TuneEvent>& result) {
        return fetchOne(review, lane, assetId, result);
      },
      take);
  if (!fetched) return errors::Fail(errors::Wrap(fetched.error(), std::string(kFetchFailed)));
  // Said only when something came back: after every asset failed the log
  // must not read as a success.
  if (assetIds.empty() || fetched->failures.size() < assetIds.size()) {
    logs::InfoLog.Print("Successfully got tuning events");
  }
  return fetched;
}

errors::Result<AssetsFetch<model::TuneEvent>> GetTuningEvents(model::State& state) {
  return FetchTuningEvents(state, "");
}

errors::Result<AssetsFetch<model::TuneEvent>> GetTuningEventsDecided(model::State& state) {
  return FetchTuningEvents(state, "/review");
}

}  // namespace operations
