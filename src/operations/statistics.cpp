#include <chrono>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "logs/log.h"
#include "model/decode.h"
#include "operations/connect.h"
#include "operations/operations.h"
#include "text/url.h"

namespace operations {

errors::Result<std::vector<model::Statistics>> GetStatistics(model::State& state) {
  state.Out->Write(ports::Stream::Out, "Getting statistics...\n");
  // The fetch may wait on the service; the operator should see why.
  state.Out->Flush(ports::Stream::Out);

  constexpr std::string_view kContext = "failed to get statistics";
  if (auto st = detail::Connect(state, kContext); !st) return errors::Fail(st.error());
  if (auto st = TriggerProcessing(state); !st) {
    return errors::Fail(errors::Wrap(st.error(), std::string(kContext)));
  }

  std::vector<model::Statistics> allStats;
  ports::ProgressLine progress(*state.Aids, "Fetching statistics", state.tuningConfig.AssetsIds.size());
  for (const std::string& assetId : state.tuningConfig.AssetsIds) {
    progress.Advance();
    logs::InfoLog.Print("Getting statistics for asset: " + assetId);
    auto answer = state.TuningCon->SendRequest("assets/" + text::PathEscape(assetId) + "/statistics", "");
    if (!answer) {
      logs::WarnLog.Print(
          fmt::format("Cannot get statistics for asset: {}, err: {}", assetId, answer.error().Detailed()));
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
      continue;
    }
    stats->AssetId = assetId;
    stats->StartupTime = std::chrono::sys_seconds(std::chrono::seconds(stats->StartupTimeUnix));
    allStats.push_back(std::move(*stats));
  }
  logs::InfoLog.Print("Successfully got statistics");
  return allStats;
}

}  // namespace operations
