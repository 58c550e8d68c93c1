// The forms of the command reports: the JSON documents, whose field names
// are part of the tool's interface for scripts (README, "Scripting"), and the
// few lines the text form adds to the menus' text forms.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "model/tuning.h"
#include "model/wire.h"

namespace commands {

// The decisions sent for one asset.
struct SentDecisions {
  std::string assetId;
  std::vector<model::TuningDecision> decisions;
};

// A JSON document of records written as it goes: the text of each element
// in turn, then End, together laid out byte for byte as the whole document
// would be.
class JsonListWriter {
 public:
  std::string Element(const model::Statistics& record);
  std::string Element(const model::TuneEvent& event);
  std::string Element(const SentDecisions& sent);
  // "[]" when there was no element, else the closing bracket; a line end.
  std::string End() const;

 private:
  std::string next(const std::string& element);
  bool any_ = false;
};

// [{"assetId", "learningStatus", "status", "totalRequests", ...}, ...]
std::string StatisticsJson(const std::vector<model::Statistics>& records);
// [{"assetId", "id", "tuningId", "type", "title", "severity", "decision",
//   "metrics": [{"metric", "count"}], "attackTypes": [...]}, ...]
std::string EventsJson(const std::vector<model::TuneEvent>& events);
// [{"assetId", "decisions": [{"id", "decision"}]}, ...]
std::string SentJson(const std::vector<SentDecisions>& sent);

// The text form of the statistics, with the status shown as the menus show it.
std::string StatisticsText(const std::vector<model::Statistics>& records);
std::string StatisticsText(const model::Statistics& record);
// The text form of the events, each with its ID (which the menus never show,
// and which logs and decide take) on a line before the report.
std::string EventsText(const std::vector<model::TuneEvent>& events);
std::string EventText(const model::TuneEvent& event);
// "asset: 2 decisions sent" and a line per decision; verb "to send" for a
// dry run.
std::string SentText(const std::vector<SentDecisions>& sent, std::string_view verb = "sent");

// A value from outside as the reports show it: escaped as inside a JSON
// string, without the quotes.
std::string Shown(std::string_view value);
// A diagnostic line for standard error: control characters other than line
// ends escaped as text::Visible writes them, so that an answer from outside
// cannot steer the terminal; a line end added when missing.
std::string DiagnosticLine(std::string_view text);

}  // namespace commands
