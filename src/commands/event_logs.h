// The request logs of one tuning event as the logs command holds them:
// fetched once into a temporary file, then written out in one of the
// command's forms, in pieces, so that a large table is never held in memory.
// This is the one place that knows how the logs are held.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "commands/command_line.h"
#include "commands/outcome.h"
#include "commands/output.h"
#include "errors/error.h"
#include "model/state.h"
#include "model/tuning.h"
#include "operations/spooled_logs.h"
#include "text/logs_view.h"

namespace commands {

// The suggestion whose logs the command line asks for (its first word):
// with -asset, that asset's (after connecting); otherwise found among the
// open, then the decided suggestions. Failures are named on outcome.
std::optional<model::TuneEvent> EventToFetch(const CommandLine& line, model::State& state, Outcome& outcome);

// "cannot get the logs of tuning suggestion: ID: ...".
std::string LogsFailure(const std::string& id, const errors::Error& error);

class EventLogs {
 public:
  // Fetches the logs of the event (its ID and AssetId are used); the
  // connection must be up.
  static errors::Result<EventLogs> Fetch(model::State& state, const model::TuneEvent& event);

  // Rows of the table, the header row counted.
  size_t Rows() const { return logs_.Rows(); }
  // The logs view: one indented JSON object per logged request, or the same
  // objects as one JSON array.
  errors::Status WriteView(Output& out, text::ViewForm form = text::ViewForm::kObjects) const;
  // The CSV text the export writes.
  errors::Status WriteCsv(Output& out) const;

 private:
  explicit EventLogs(operations::SpooledLogs logs) : logs_(std::move(logs)) {}
  operations::SpooledLogs logs_;
};

}  // namespace commands
