#include "menus/tuning_screen.h"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "menus/numbered_chooser.h"
#include "menus/suggestion_list.h"
#include "menus/yes_or_no.h"
#include "operations/operations.h"
#include "text/visible.h"

namespace menus {

Tuning::Tuning(std::vector<model::TuneEvent> events, StageRef home)
    : Menu("[tarn-gate/tuning] Choose option:"), tuningEvents(std::move(events)), home_(std::move(home)) {
  MarkSaved();
}

size_t Tuning::Unsaved() const {
  size_t count = 0;
  for (size_t i = 0; i < tuningEvents.size(); ++i) {
    // An undecided record is never sent, so it has nothing to lose.
    const std::string& decision = tuningEvents[i].Decision;
    if (decision != operations::kUndecided && decision != saved_[i]) ++count;
  }
  return count;
}

UnsavedCount Tuning::UnsavedCounter() const {
  // The warnings that ask belong to screens below this one, which keep it alive.
  return [this] { return Unsaved(); };
}

void Tuning::MarkSaved() {
  saved_.clear();
  saved_.reserve(tuningEvents.size());
  for (const model::TuneEvent& event : tuningEvents) saved_.push_back(event.Decision);
}

std::shared_ptr<Tuning> NewTuningScreen(StagePtr home, std::vector<model::TuneEvent> events) {
  auto tuning = NewStage<Tuning>(std::move(events), home);
  tuning->Keep(home);
  // One all-assets list for the life of this tuning screen: entry 1 always
  // returns to it as it was left.
  TuningEvents& allAssets = newAllAssetsMenu(*tuning);
  tuning->AddOption("1", fmt::format("Show tuning suggestions ({}) for all assets", tuning->tuningEvents.size()),
                    SimpleTransitHandler(allAssets.Ref()));
  // Leaving the asset selection goes straight to the main menu, not back here.
  std::vector<std::string> shownAssets = getTuningAssets(tuning->tuningEvents);
  for (std::string& asset : shownAssets) asset = text::Visible(asset);
  Menu& assets = newSetObjMenu(
      *tuning, home, shownAssets,
      [t = tuning.get()](model::State& s, const std::string& key) { return t->chooseAsset(s, key); },
      "[tarn-gate/tuning/asset", "option", home, tuning->UnsavedCounter());
  tuning->AddOption("2", "Choose asset to view", SimpleTransitHandler(assets.Ref()));
  AddBackWithWarning(*tuning, home, tuning->UnsavedCounter());
  return tuning;
}

StagePtr Tuning::chooseAsset(model::State& state, const std::string& key) {
  const std::vector<std::string> assets = getTuningAssets(tuningEvents);
  const int64_t number = state.InputValidator->GetIntValue(key);
  // The selection screen only hands over its own numbers; anything else
  // leaves the operator on this screen rather than reading past the list.
  if (number < 1 || static_cast<size_t>(number) > assets.size()) return Self();
  return newTuningEventsMenu(*this, assets[static_cast<size_t>(number) - 1]);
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
