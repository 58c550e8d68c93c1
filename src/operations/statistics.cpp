#include <chrono>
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

constexpr std::string_view kContext = "failed to get statistics";

}  // namespace

errors::Result<AssetsFetch<model::Statistics>> GetStatistics(model::State& state) {
  state.Out->Write(ports::Stream::Out, "Getting statistics...\n");
  // The fetch may wait on the service; the operator should see why.
  state.Out->Flush(ports::Stream::Out);
  auto fetched = FetchStatistics(state, state.tuningConfig.AssetsIds);
  if (!fetched) return errors::Fail(fetched.error());
  if (auto failed = detail::EveryAssetFailed(fetched->failures, state.tuningConfig.AssetsIds.size(), kContext)) {
    return errors::Fail(*failed);
  }
  return fetched;
}

errors::Result<AssetsFetch<model::Statistics>> FetchStatistics(model::State& state,
                                                                 const std::vector<std::string>& assetIds) {
  if (auto st = detail::ConnectAndTrigger(state, kContext); !st) return errors::Fail(st.error());

  AssetsFetch<model::Statistics> fetched;
  ports::ProgressLine progress(*state.Aids, "Fetching statistics", assetIds.size());
  for (const std::string& assetId : assetIds) {
    progress.Advance();
    const std::string shownId = text::Visible(assetId);
    logs::InfoLog.Print("Getting statistics for asset: " + shownId);
    auto answer = state.TuningCon->SendRequest("assets/" + text::PathEscape(assetId) + "/statistics", "");
    if (!answer) {
      logs::WarnLog.Print(
          fmt::format("Cannot get statistics for asset: {}, err: {}", shownId, answer.error().Detailed()));
      fetched.failures.push_back({assetId, answer.error()});
      continue;
    }
    // The service wraps the mapping in a fixed prefix and one closing byte.
    const std::string& raw = *answer;
    errors::Result<model::Statistics> stats = errors::Fail(errors::New("statistics answer too short"));
    if (raw.size() >= StatisticsAnswerPrefix + 1) {
      stats = model::DecodeStatistics(
          std::string_view(raw).substr(StatisticsAnswerPrefix, raw.size() - StatisticsAnswerPrefix - 1));
    }
    if (!stats) {
      logs::WarnLog.Print("Error while Unmarshaling statistics answer");
      fetched.failures.push_back({assetId, errors::Wrap(stats.error(), "Error while Unmarshaling statistics answer")});
      continue;
    }
    stats->AssetId = assetId;
    stats->StartupTime = std::chrono::sys_seconds(std::chrono::seconds(stats->StartupTimeUnix));
    fetched.records.push_back(std::move(*stats));
  }
  // Said only when something came back: after every asset failed the log
  // must not read as a success.
  if (assetIds.empty() || fetched.failures.size() < assetIds.size()) {
    logs::InfoLog.Print("Successfully got statistics");
  }
  return fetched;
}

}  // namespace operations
