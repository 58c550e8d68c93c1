// The operations that the menus run against the tuning service.
#pragma once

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

namespace operations {

inline constexpr size_t StatisticsAnswerPrefix = 14;

// Asks the service to process its tables, at most once every 300 seconds.
errors::Status TriggerProcessing(model::State& state);
// Prints "Getting statistics...", then fetches the statistics of every asset.
errors::Result<std::vector<model::Statistics>> GetStatistics(model::State& state);
// The tuning events of every asset; review is "" for the open events and
// "/review" for the decided ones.
errors::Result<std::vector<model::TuneEvent>> handleGetTuning(model::State& state, std::string_view review);
// The open tuning events of every asset.
errors::Result<std::vector<model::TuneEvent>> GetTuningEvents(model::State& state);
// The decided tuning events of every asset.
errors::Result<std::vector<model::TuneEvent>> GetTuningEventsDecided(model::State& state);
// The request logs of one event; the first row holds the column names.
errors::Result<text::CsvTable> GetTuningEventLogs(model::State& state, const model::TuneEvent& tune);
// The decision that is never sent: its suggestion stays open on the service.
inline constexpr std::string_view kUndecided = "undecided";
// What a save sends: the decision of every event that is not undecided,
// grouped by asset, in the order of the posts.
using DecisionsByAsset = std::map<std::string, std::vector<model::TuningDecision>>;
DecisionsByAsset DecisionsToSend(const std::vector<model::TuneEvent>& tuningEvents);
// Sends the decisions of the events that are not undecided, one POST per asset.
errors::Status SetTuningDecision(model::State& state, const std::vector<model::TuneEvent>& tuningEvents);
// Writes the logs to "/var/log/vesk_agent/viewLogs-<id>.csv" and reports where on out.
errors::Status SaveTuningEventLogs(ports::Output& out, const std::string& id, const text::CsvTable& tuningLogs);
// The same export into "<dir>/viewLogs-<id>.csv"; tests use a directory of their own.
errors::Status SaveTuningEventLogsTo(ports::Output& out, std::string_view dir, const std::string& id,
                                    const text::CsvTable& tuningLogs);

}  // namespace operations
