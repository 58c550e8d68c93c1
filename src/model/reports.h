// What the reports of the menus and of the command mode share: the line
// between two records, how the learning status is shown, and the decisions
// the tuning service knows.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace model {

// Printed before each record of a report.
inline constexpr std::string_view kRecordSeparator = "==============\n";

// The service says "notReady" while it is still collecting; every other word,
// none included, means learning is under way.
inline std::string ShownLearningStatus(std::string_view status) {
  return status == "notReady" ? "Collecting data" : "Running";
}

// The decisions the service knows, in the order the decision menu numbers them.
inline constexpr std::array<std::string_view, 4> tuningDecisions = {"undecided", "benign", "malicious", "dismiss"};

}  // namespace model
