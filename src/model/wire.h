// Request bodies for the tuning service: compact JSON, fields in declared
// order, no blanks between tokens. A list with no entries is written as
// null, as the service has always received it.
#pragma once

#include <string>
#include <vector>

#include "model/tuning.h"

namespace model {

// One decision to send: the tuning event's ID and its decision.
struct TuningDecision {
  std::string ID;
  std::string Decision;
};

// [{"mgmtId":"a","intelligenceId":""},...]; both keys always written.
std::string WriteMgmtBodies(const std::vector<MgmtBody>& bodies);
// [{"id":"f3a1","decision":"benign"},...]
std::string WriteDecisions(const std::vector<TuningDecision>& decisions);

}  // namespace model
