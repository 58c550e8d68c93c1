// Failure switches of the stand-in tuning service. The optional file
// faults.json of the data folder holds a JSON list of switches; it is read
// again on every request, so a test can flip a switch while the service runs.
//
//   {"endpoint": "statistics", "asset": "admin/portal", "action": "respond",
//    "status": 503, "body": "service unavailable"}
//
// endpoint: process-table, statistics, tuning, review, logs or decisions;
//           absent means every endpoint.
// asset:    the decoded asset ID; absent means every asset.
// action:   respond   - answer with status (default 500) and body (default empty)
//           garbage   - answer 200 with a body the tool cannot decode
//           not-found - answer 200 with the text "Tuning events not found"
//           hang      - never answer (until the service stops)
//           slow      - answer as without the switch, after delay_ms milliseconds
//           endless   - answer 200 with a body without end: a CSV header and
//                       then rows, until the client goes away
// The first switch that matches the request wins.
#pragma once

#include <expected>
#include <optional>
#include <string>

namespace sim {

enum class FaultAction { kRespond, kGarbage, kNotFound, kHang, kSlow, kEndless };

struct Fault {
  FaultAction action = FaultAction::kRespond;
  int status = 500;
  std::string body;
  int delayMs = 0;
};

// The switch for this request, nothing when none applies, or an error text
// when faults.json cannot be understood.
std::expected<std::optional<Fault>, std::string> FindFault(const std::string& dir, const std::string& endpoint,
                                                           const std::string& asset);

// The undecodable body that kGarbage answers for the endpoint.
std::string GarbageFor(const std::string& endpoint);

}  // namespace sim
