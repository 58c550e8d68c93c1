// What the main menu's reports add when not every asset could be read.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "errors/error.h"
#include "model/state.h"
#include "operations/operations.h"

namespace menus {

// Why a report of the main menu shows nothing when no agent runs.
inline constexpr std::string_view kNoAgent = "no agent was detected";

// The message of a report that has nothing to show; when some assets failed,
// the line that says so follows it.
template <typename Record>
errors::Error NothingToShow(std::string message, const operations::AssetsFetch<Record>& fetched, size_t total) {
  if (!fetched.failures.empty()) message += "\n" + operations::UnreadAssetsNote(fetched.failures.size(), total);
  return errors::New(std::move(message));
}

// The line after a report some of whose assets failed.
template <typename Record>
void NoteUnread(model::State& state, const operations::AssetsFetch<Record>& fetched) {
  if (fetched.failures.empty()) return;
  state.Out->Print("{}\n", operations::UnreadAssetsNote(fetched.failures.size(), state.tuningConfig.AssetsIds.size()));
}

}  // namespace menus
