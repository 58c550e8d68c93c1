// The suggestion screen: one tuning suggestion's request logs (viewed or
// exported), its decision, and the Save of the list it was chosen from.
#pragma once

#include <cstdio>
#include <string>

#include "errors/error.h"
#include "menus/menu.h"
#include "model/tuning.h"
#include "operations/spooled_logs.h"
#include "text/csv.h"

namespace menus {

class TuningEvents;

class TuneEventMenu : public Menu {
 public:
  TuneEventMenu(Arena& arena, model::TuneEvent* chosen, std::string asset, operations::SpooledLogs logs);

  // Prints every logged request as a JSON object, then a separator line.
  errors::Status viewLogs(model::State& state);
  // Writes the logs to the export file and reports where.
  errors::Status saveLogs(model::State& state);

  // The record in the tuning screen's list, never a copy.
  model::TuneEvent* chosenTuning;
  std::string chosenAsset;
  // Fetched once, when the screen was built; the first row names the columns.
  // Kept in a temporary file that goes away with the screen.
  operations::SpooledLogs chosenTuningLogs;
};

// The suggestion screen for chosen (a record of list's records), or list
// itself when the logs cannot be fetched.
model::MenuStage* newTuningEventMenu(model::State& state, TuningEvents* list, model::TuneEvent* chosen);

// Every data row of logs as an indented JSON object keyed by the header row,
// written to out piece by piece: the logs can be too large to hold their JSON
// text, or themselves, whole.
errors::Status writePrettyCSV(const operations::SpooledLogs& logs, std::FILE* out);

}  // namespace menus
