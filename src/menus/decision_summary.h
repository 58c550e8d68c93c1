// What a save sends and what it sent, in words for the operator.
#pragma once

#include <string>
#include <string_view>

#include "operations/operations.h"
#include "ports/aids.h"

namespace menus {

// What a save says, piped or not, when no decision is pending: it sends
// nothing, where the answer to the question before it would otherwise hang
// on nothing.
inline constexpr std::string_view kNothingPending = "No decisions pending: nothing was sent.\n";

// The lines shown at a terminal before "Do you want to apply now? (y/n)":
// asset by asset, in the order of sending, how many pending decisions of
// which kind go out.
//   Decisions to send:
//     shop: 2 benign, 1 dismiss
// or "No decisions pending." when there are none.
std::string SendSummary(const ports::Aids& aids, const operations::DecisionsByAsset& pending);

// The line after a save that sent something: "3 decisions sent to 2 assets".
std::string SentLine(const operations::DecisionsByAsset& sent);

}  // namespace menus
