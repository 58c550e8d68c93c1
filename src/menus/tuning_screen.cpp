#include "menus/tuning_screen.h"

#include <algorithm>
#include <utility>

#include "menus/suggestion_list.h"

namespace menus {

Tuning::Tuning(Arena& arena, std::vector<model::TuneEvent> events)
    : Menu(arena, "[tarn-gate/tuning] Choose option:"), tuningEvents(std::move(events)) {}

model::MenuStage* Tuning::chooseAsset(model::State& state, const std::string& key) {
  const std::vector<std::string> assets = getTuningAssets(tuningEvents);
  const int64_t number = state.InputValidator->GetIntValue(key);
  // The selection screen only hands over its own numbers; anything else
  // leaves the operator on this screen rather than reading past the list.
  if (number < 1 || static_cast<size_t>(number) > assets.size()) return this;
  return newTuningEventsMenu(arena(), this, &tuningEvents, assets[static_cast<size_t>(number) - 1]);
}

std::vector<std::string> getTuningAssets(const std::vector<model::TuneEvent>& events) {
  std::vector<std::string> assets;
  for (const model::TuneEvent& event : events) {
    if (std::find(assets.begin(), assets.end(), event.AssetId) == assets.end()) assets.push_back(event.AssetId);
  }
  return assets;
}

std::vector<std::string> getTuningIDs(const std::vector<model::TuneEvent>& events) {
  std::vector<std::string> ids;
  ids.reserve(events.size());
  for (const model::TuneEvent& event : events) ids.push_back(event.Represent());
  return ids;
}

}  // namespace menus
