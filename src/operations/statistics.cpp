/*
 * Fetches the statistics of a list of assets and decodes each answer while it arrives, without
 * first collecting it whole. StreamStatistics connects, runs fetchOne for the assets and passes
 * the records to the caller's take; FetchStatistics collects those records in memory, and
 * GetStatistics does so for the configured assets. An asset that fails is listed in failures
 * beside the records of the others, and only GetStatistics turns the failure of every asset into
 * an error of its own.
 */
#include <chrono>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "logs/log.h"
#include "model/decode_stream.h"
#include "operations/connect.h"
#include "operations/fetch_each.h"
#include "operations/operations.h"
#include "text/url.h"
#include "text/visible.h"

namespace operations {

namespace {

constexpr std::string_view kContext = "failed to get statistics";
constexpr std::string_view kUndecodable = "Error while Unmarshaling statistics answer";

// The statistics mapping inside the service's answer, which wraps it in a
// fixed prefix and one closing byte: the answer as it arrives, without the
// first StatisticsAnswerPrefix bytes, and always one byte behind, so that
// the last byte is never handed on.
class StatisticsMapping final : public model::AnswerSource {
 public:
  explicit StatisticsMapping(model::AnswerSource& answer) : answer_(answer) {}

  // An empty piece means the end, so a piece used up by the prefix, or one that only fills held_,
  // makes the loop read on instead of returning an empty view. After the prefix, pieces "{ab" and
  // "c})" come out as "{a" and "bc}", and the ")" stays in held_ when the answer ends.
  errors::Result<std::string_view> Next() override {
    for (;;) {
      auto piece = answer_.Next();
      if (!piece || piece->empty()) return piece;
      seen_ += piece->size();
      std::string_view rest = *piece;
      const std::size_t skipped = std::min(rest.size(), toSkip_);
      rest.remove_prefix(skipped);
      toSkip_ -= skipped;
      if (rest.empty()) continue;
      out_.assign(held_);
      out_.append(rest.substr(0, rest.size() - 1));
      held_.assign(1, rest.back());
      if (!out_.empty()) return std::string_view(out_);
    }
  }
  // Once the answer has ended: it was too short to hold a mapping.
  bool TooShort() const { return seen_ < StatisticsAnswerPrefix + 1; }

 private:
  model::AnswerSource& answer_;
  std::size_t toSkip_ = StatisticsAnswerPrefix;
  // Counts the prefix and the closing byte too, which is what TooShort compares against.
  std::uint64_t seen_ = 0;
  // Empty or one byte: the last one seen after the prefix, handed on only once another follows it.
  std::string held_;
  // Backs the view Next returns, so that view holds only until the following call.
  std::string out_;
};

// kDone covers failure as well as success: the outcome is either result.failure or one record in
// result.
detail::AssetEnd fetchOne(detail::AssetLane& lane, const std::string& assetId,
                          detail::AssetResult<model::Statistics>& result) {
  const std::string shownId = text::Visible(assetId);
  logs::InfoLog.Print("Getting statistics for asset: " + shownId);
  model::StreamedAnswer<model::Statistics> read;
  bool tooShort = false;
  auto sent = lane.requests.SendRequestReading(
      "assets/" + text::PathEscape(assetId) + "/statistics", "", &lane.control, [&](model::AnswerSource& answer) {
        StatisticsMapping mapping(answer);
        read = model::ReadStatistics(mapping, lane.budget);
        // Copied out here because mapping ends with this callback.
        tooShort = mapping.TooShort();
      });
  // Tested before sent and read, so a deferred asset gets neither a warning nor a failure.
  if (lane.budget.Deferred()) return detail::AssetEnd::kDeferred;
  auto fail = [&](const errors::Error& error) {
    logs::WarnLog.Print(fmt::format("Cannot get statistics for asset: {}, err: {}", shownId, error.Detailed()));
    result.failure = AssetFailure{assetId, error};
    return detail::AssetEnd::kDone;
  };
  if (!sent) return fail(sent.error());
  using Verdict = model::StreamedAnswer<model::Statistics>::Verdict;
  // Must precede the check for kDecoded, or a refusal by the budget would be reported as an
  // undecodable answer.
  if (read.verdict == Verdict::kBudgetSaidNo) return fail(lane.budget.Refusal());
  if (tooShort || read.verdict != Verdict::kDecoded) {
    logs::WarnLog.Print(std::string(kUndecodable));
    const errors::Error why = tooShort || !read.error ? errors::New("statistics answer too short") : *read.error;
    result.failure = AssetFailure{assetId, errors::Wrap(why, std::string(kUndecodable))};
    return detail::AssetEnd::kDone;
  }
  model::Statistics& stats = read.value;
  stats.AssetId = assetId;
  // The decoded count of seconds since the epoch becomes a time point: 86400 gives 1970-01-02
  // 00:00 UTC.
  stats.StartupTime = std::chrono::sys_seconds(std::chrono::seconds(stats.StartupTimeUnix));
  result.records.push_back(std::move(stats));
  return detail::AssetEnd::kDone;
}

// Said only when something came back: after every asset failed the log must
// not read as a success.
void sayDone(const std::vector<std::string>& assetIds, const std::vector<AssetFailure>& failures) {
  // An empty list needs its own test, since 0 failures < 0 assets is false.
  if (assetIds.empty() || failures.size() < assetIds.size()) logs::InfoLog.Print("Successfully got statistics");
}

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
  AssetsFetch<model::Statistics> fetched;
  auto streamed = StreamStatistics(state, assetIds, detail::KeepIn(fetched.records));
  if (!streamed) return errors::Fail(streamed.error());
  // The records already went through take into fetched.records, so only the failures are left to
  // move.
  fetched.failures = std::move(streamed->failures);
  return fetched;
}

errors::Result<AssetsFetch<model::Statistics>> StreamStatistics(model::State& state,
                                                                const std::vector<std::string>& assetIds,
                                                                const RecordsTaker<model::Statistics>& take) {
  if (auto st = detail::ConnectAndTrigger(state, kContext); !st) return errors::Fail(st.error());
  auto fetched = detail::FetchEach<model::Statistics>(state, assetIds, "Fetching statistics", fetchOne, take);
  // Wrapped here, whereas ConnectAndTrigger is given kContext itself and its error is passed on as
  // it is.
  if (!fetched) return errors::Fail(errors::Wrap(fetched.error(), std::string(kContext)));
  sayDone(assetIds, fetched->failures);
  return fetched;
}

}  // namespace operations
