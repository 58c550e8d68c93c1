// The suggestion screen: one tuning suggestion's request logs (viewed or
// exported), its decision, and the Save of the list it was chosen from.
#pragma once

#include <string>

#include "errors/error.h"
#include "menus/menu.h"
#include "model/tuning.h"
#include "ports/output.h"
#include "text/csv.h"

namespace menus {

class TuningEvents;

class TuneEventMenu : public Menu {
 public:
  TuneEventMenu(Arena& arena, model::TuneEvent* chosen, std::string asset, text::CsvTable logs);

  // Prints every logged request as a JSON object, then a separator line.
  errors::Status viewLogs(model::State& state);
  // Writes the logs to the export file and reports where.
  errors::Status saveLogs(model::State& state);

  // The record in the tuning screen's list, never a copy.
  model::TuneEvent* chosenTuning;
  std::string chosenAsset;
  // Fetched once, when the screen was built; the first row names the columns.
  text::CsvTable chosenTuningLogs;
};

// The suggestion screen for chosen (a record of list's records), or list
// itself when the logs cannot be fetched.
model::MenuStage* newTuningEventMenu(model::State& state, TuningEvents* list, model::TuneEvent* chosen);

// Every data row of logs as an indented JSON object keyed by the header row.
errors::Result<std::string> prettyCSV(const text::CsvTable& logs);
// The same text written to out piece by piece, for tables too large to hold
// their JSON text whole.
errors::Status writePrettyCSV(const text::CsvTable& logs, ports::Output& out);

}  // namespace menus
