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
  saved_.reserve(tuningEvents.size());
  for (const model::TuneEvent& event : tuningEvents) saved_.push_back(event.Decision);
}

bool Tuning::IsPending(size_t index) const {
  const std::string& decision = tuningEvents[index].Decision;
  return decision != operations::kUndecided && decision != saved_[index];
}

size_t Tuning::PendingCount() const {
  size_t count = 0;
  for (size_t i = 0; i < tuningEvents.size(); ++i) count += IsPending(i) ? 1 : 0;
  return count;
}

UnsavedCount Tuning::PendingCounter() const {
  // The warnings that ask belong to screens below this one, which keep it alive.
  return [this] { return PendingCount(); };
}

operations::DecisionsByAsset Tuning::PendingByAsset() const {
  operations::DecisionsByAsset pending;
  for (size_t i = 0; i < tuningEvents.size(); ++i) {
    if (IsPending(i)) pending[tuningEvents[i].AssetId].push_back({tuningEvents[i].ID, tuningEvents[i].Decision});
  }
  return pending;
}

Tuning::Saving Tuning::SavePending(model::State& state) {
  Saving saving;
  const operations::DecisionsByAsset pending = PendingByAsset();
  if (pending.empty()) return saving;
  // An asset goes out whole, so its decisions saved before go again with the
  // new ones; an asset with nothing pending is left alone.
  std::vector<model::TuneEvent> toSend;
  for (const model::TuneEvent& event : tuningEvents) {
    if (pending.contains(event.AssetId)) toSend.push_back(event);
  }
  saving.status = operations::SetTuningDecision(state, toSend, [&](const std::string& asset) {
    markSent(asset);
    saving.sent.emplace(asset, pending.at(asset));
  });
  return saving;
}

void Tuning::markSent(const std::string& asset) {
  for (size_t i = 0; i < tuningEvents.size(); ++i) {
    // An undecided record was not in the request: the service keeps what it had.
    if (tuningEvents[i].AssetId == asset && tuningEvents[i].Decision != operations::kUndecided) {
      saved_[i] = tuningEvents[i].Decision;
    }
  }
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
      [t = tuning.get()](model::State& s, size_t number) { return t->chooseAsset(s, number); },
      "[tarn-gate/tuning/asset", "option", home, tuning->PendingCounter());
  tuning->AddOption("2", "Choose asset to view", SimpleTransitHandler(assets.Ref()));
  AddBackWithWarning(*tuning, home, tuning->PendingCounter());
  return tuning;
}

StagePtr Tuning::chooseAsset(model::State&, size_t number) {
  const std::vector<std::string> assets = getTuningAssets(tuningEvents);
  // The selection screen only hands over its own numbers; anything else
  // leaves the operator on this screen rather than reading past the list.
  if (number < 1 || number > assets.size()) return Self();
  return newTuningEventsMenu(*this, assets[number - 1]);
}

std::vector<std::string> getTuningAssets(const std::vector<model::TuneEvent>& events) {
  std::vector<std::string> assets;
  for (const model::TuneEvent& event : events) {
    if (std::find(assets.begin(), assets.end(), event.AssetId) == assets.end()) assets.push_back(event.AssetId);
  }
  return assets;
}

}  // namespace menus
