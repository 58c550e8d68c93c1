// What a fetch over the assets left behind, told on standard error: each
// asset that could not be read (a failure of the command) and each record
// that was left out (a note; the rest of the report stands).
#pragma once

#include <string_view>
#include <vector>

#include "commands/outcome.h"
#include "operations/operations.h"

namespace commands {

// "cannot get <what> for asset: <asset>: <why>", one line each.
void NameFailures(const std::vector<operations::AssetFailure>& failures, std::string_view what, Outcome& outcome);

// The failures, then the suggestions left out because their IDs are not
// valid UTF-8: a script reading the report must know that it is not whole.
void NameFetchProblems(const operations::AssetsFetch<model::TuneEvent>& fetched, Outcome& outcome);

}  // namespace commands
