/*
 * Turns the problems a fetch brings back beside its records into diagnostic lines. Assets that
 * failed go through Fail and change the exit status; records left out go through Note and do not.
 */
#include "commands/fetch_notes.h"

#include <fmt/format.h>

#include "commands/reports.h"
#include "text/flags.h"
#include "text/json.h"

namespace commands {

void NameFailures(const std::vector<operations::AssetFailure>& failures, std::string_view what, Outcome& outcome) {
  for (const auto& f : failures) {
    outcome.Fail(fmt::format("cannot get {} for asset: {}: {}", what, text::JsonEscaped(f.assetId), f.error.Plain()));
  }
}

void NameFetchProblems(const operations::AssetsFetch<model::TuneEvent>& fetched, Outcome& outcome) {
  NameFailures(fetched.failures, "tuning events", outcome);
  // When records were left out but no asset failed, the status stays as it was, and these notes
  // are the only sign of the gap.
  for (const auto& left : fetched.leftOut) {
    outcome.Note(fmt::format("left out tuning event {} of asset: {}: its ID is not valid UTF-8, so it can be neither "
                             "shown as it is nor decided",
                             text::flags::Quote(left.id), text::JsonEscaped(left.assetId)));
  }
}

}  // namespace commands
