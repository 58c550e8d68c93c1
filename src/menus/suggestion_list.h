// A suggestion list: the tuning suggestions of one asset (or of all), the way
// to pick one of them, and the Save that sends the decisions made so far.
#pragma once

#include <string>
#include <vector>

#include "menus/menu.h"
#include "model/tuning.h"

namespace menus {

// What a list shows when it stands for every asset.
inline constexpr std::string_view kAllAssets = "All Assets";

class TuningEvents : public Menu {
 public:
  TuningEvents(Arena& arena, std::vector<model::TuneEvent>* events, std::string asset);

  // The title, the chosen asset's suggestions in full, then the entries.
  void Display(model::State& state) override;

  // The handler of the suggestion selection screen: the key is a position in
  // the whole list, whatever asset this list shows.
  model::MenuStage* chooseTuningId(model::State& state, const std::string& key);
  // Sends the decisions of the whole list and stays here; a failure is shown
  // as one line.
  model::MenuStage* saveDecisions(model::State& state, const std::string& key);

  // The tuning screen's one set of records (every asset), never a copy.
  std::vector<model::TuneEvent>* tuningEvents;
  // An asset ID, or "All Assets".
  std::string chosenAsset;
};

// A new list over events (owned by the tuning screen) for asset; Back, and no
// to the Save question, lead to back.
TuningEvents* newTuningEventsMenu(Arena& arena, model::MenuStage* back, std::vector<model::TuneEvent>* events,
                                  std::string asset);

}  // namespace menus
