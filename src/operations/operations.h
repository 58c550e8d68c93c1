// The operations that the menus run against the tuning service.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "errors/error.h"
#include "model/state.h"
#include "model/tuning.h"
#include "model/wire.h"
#include "ports/output.h"
#include "text/csv.h"
#include "text/logs_summary.h"
#include "operations/spooled_logs.h"

namespace operations {

inline constexpr size_t StatisticsAnswerPrefix = 14;

// An asset whose answer could not be had or read; the fetch went on without it.
struct AssetFailure {
  std::string assetId;
  errors::Error error;
};

// A record that came back but was left out: an event whose ID is not valid
// UTF-8 (see tuning_events.cpp).
struct LeftOut {
  std::string assetId;
  std::string id;
};

// What a fetch over several assets brought back, and which assets failed.
template <typename Record>
struct AssetsFetch {
  std::vector<Record> records;
  std::vector<AssetFailure> failures;
  std::vector<LeftOut> leftOut;  // in asset order
};

// Takes the records of one asset in their turn (their order is the assets'),
// and says how many bytes of them it keeps in memory (see record_cost.h):
// none when it writes them out. A failure stops the fetch and is its result.
template <typename Record>
using RecordsTaker = std::function<errors::Result<std::size_t>(std::vector<Record>& records)>;

// Asks the service to process its tables, at most once every 300 seconds.
errors::Status TriggerProcessing(model::State& state);
// Prints "Getting statistics...", then fetches the statistics of every asset.
// When every asset fails, so does the fetch: a report of no data would hide
// the failure. Otherwise the assets that failed come back beside the records.
errors::Result<AssetsFetch<model::Statistics>> GetStatistics(model::State& state);
// The statistics of the given assets, in their order, without the line on
// standard output: connects, triggers processing, then asks the assets,
// State::Fetching.parallel at once (asset_pool.h). An asset that fails, or
// whose records would pass the memory the fetch may keep, is logged and
// named in the failures.
errors::Result<AssetsFetch<model::Statistics>> FetchStatistics(model::State& state,
                                                                 const std::vector<std::string>& assetIds);
// The same, each asset's statistics handed to take in asset order instead of
// kept: memory stays that of the assets under way, however many there are.
// The records of the result stay empty: they went to take.
errors::Result<AssetsFetch<model::Statistics>> StreamStatistics(model::State& state,
                                                                const std::vector<std::string>& assetIds,
                                                                const RecordsTaker<model::Statistics>& take);
// The tuning events of the given assets; review is "" for the open events and
// "/review" for the decided ones. An asset that answers that it has none is
// no failure.
errors::Result<AssetsFetch<model::TuneEvent>> FetchTuningEvents(model::State& state,
                                                                const std::vector<std::string>& assetIds,
                                                                std::string_view review);
// The same, each asset's events handed to take in asset order instead of
// kept; the records of the result stay empty.
errors::Result<AssetsFetch<model::TuneEvent>> StreamTuningEvents(model::State& state,
                                                                 const std::vector<std::string>& assetIds,
                                                                 std::string_view review,
                                                                 const RecordsTaker<model::TuneEvent>& take);
// The tuning events of every asset; review is "" for the open events and
// "/review" for the decided ones. Fails when every asset fails, as
// GetStatistics does.
errors::Result<AssetsFetch<model::TuneEvent>> FetchTuningEvents(model::State& state, std::string_view review);
// The open tuning events of every asset.
errors::Result<AssetsFetch<model::TuneEvent>> GetTuningEvents(model::State& state);
// The decided tuning events of every asset.
errors::Result<AssetsFetch<model::TuneEvent>> GetTuningEventsDecided(model::State& state);
// The line that follows a report some of whose assets failed:
// "1 of 3 assets could not be read (see the log)".
std::string UnreadAssetsNote(size_t failed, size_t total);
// The request logs of one event, kept in a temporary file; the first row
// holds the column names. With a summarizer, the records are summed up in
// the same pass as they arrive.
errors::Result<SpooledLogs> GetTuningEventLogs(model::State& state, const model::TuneEvent& tune,
                                               text::LogsSummarizer* summarizer = nullptr);
// The request logs of one event summed up as they arrive, and not kept:
// fails as GetTuningEventLogs does, except that no disk is needed.
errors::Status SummarizeTuningEventLogs(model::State& state, const model::TuneEvent& tune,
                                        text::LogsSummarizer& summarizer);
// The decision that is never sent: its suggestion stays open on the service.
inline constexpr std::string_view kUndecided = "undecided";
// What a save sends: the decision of every event that is not undecided,
// grouped by asset, in the order of the posts.
using DecisionsByAsset = std::map<std::string, std::vector<model::TuningDecision>>;
// Told of each asset whose decisions the service took, in the order of sending.
using AssetSent = std::function<void(const std::string& assetId)>;
// Sends the decisions of the events that are not undecided, one POST per
// asset, and stops at the first asset the service refuses: the assets sent
// before it stay sent, and sent hears of each of them.
errors::Status SendDecisions(model::State& state, const std::vector<model::TuneEvent>& tuningEvents,
                             const AssetSent& sent = {});
// The decisions to send, per asset (in ascending order of the asset IDs):
// every event whose decision is not exactly "undecided", in list order.
DecisionsByAsset GroupDecisions(const std::vector<model::TuneEvent>& tuningEvents);
// One POST of one asset's decisions; the caller has connected.
errors::Status SendAssetDecisions(model::State& state, const std::string& assetId,
                                  const std::vector<model::TuningDecision>& decisions);
// Writes the logs to "/var/log/vesk_agent/viewLogs-<id>.csv" and reports where on out.
// The file is written whole under a temporary name and then renamed over an
// earlier export, which a failure leaves as it was; a target that is not a
// regular file (a link, a FIFO) is refused.
errors::Status SaveTuningEventLogs(ports::Output& out, const std::string& id, const SpooledLogs& tuningLogs);
// The same export into "<dir>/viewLogs-<id>.csv"; tests use a directory of their own.
errors::Status SaveTuningEventLogsTo(ports::Output& out, std::string_view dir, const std::string& id,
                                    const SpooledLogs& tuningLogs);

}  // namespace operations
