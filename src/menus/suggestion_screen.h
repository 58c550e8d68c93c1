// The suggestion screen: one tuning suggestion's request logs (viewed or
// exported), its decision, and the Save of the list it was chosen from.
#pragma once

#include <optional>
#include <string>

#include "errors/error.h"
#include "menus/menu.h"
#include "menus/tuning_session.h"
#include "model/tuning.h"
#include "operations/spooled_logs.h"
#include "ports/aids.h"
#include "ports/output.h"
#include "text/logs_summary.h"

namespace menus {

class SuggestionScreen : public Menu {
 public:
  SuggestionScreen(RecordRef chosen, std::string asset, operations::SpooledLogs logs);

  // At a terminal, the summary of the logs above the entries.
  void Display(model::State& state) override;

  // Prints every logged request as a JSON object, then a separator line.
  errors::Status ViewLogs(model::State& state);
  // Writes the logs to the export file and reports where.
  errors::Status SaveLogs(model::State& state);

  // The record in the session, never a copy.
  RecordRef chosenTuning;
  // The asset of the list it was chosen from, or "All Assets".
  std::string chosenAsset;
  // The suggestion's logs, fetched once when the screen was built; the first
  // row names the columns. Kept in a temporary file that the screen owns, so
  // it goes away as soon as the operator leaves the screen.
  operations::SpooledLogs chosenTuningLogs;
  // Made in the same pass as the fetch when the operator is at a terminal,
  // the only place it is shown.
  std::optional<text::LogsSummary> summary;
};

// The suggestion screen for chosen (a record of session), chosen from list
// (which shows asset): a stage of its own that keeps list alive; or list
// itself when the logs cannot be fetched.
StagePtr NewSuggestionScreen(model::State& state, TuningSession& session, RecordRef chosen, const std::string& asset,
                             StageRef list);

// Every data row of logs as an indented JSON object keyed by the header row,
// written to out piece by piece: the logs can be too large to hold their JSON
// text, or themselves, whole. It stops early once out is no longer wanted.
errors::Status WritePrettyLogs(const operations::SpooledLogs& logs, ports::Page& out);

}  // namespace menus
