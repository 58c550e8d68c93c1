// The report of the summary command: a text for people, with aligned tables
// and the requests over time as a bar chart, and a JSON document with every
// number for scripts (README, "Deciding from the evidence"). Values from the
// logs are escaped in both: visibly in the text, as JSON strings in JSON.
#pragma once

#include <string>

#include "model/tuning.h"
#include "text/logs_summary.h"

namespace commands {

std::string SummaryText(const model::TuneEvent& event, const text::LogsSummary& summary);
std::string SummaryJson(const model::TuneEvent& event, const text::LogsSummary& summary);

}  // namespace commands
