// The tuning screen: every tuning suggestion of every asset, fetched once when
// the operator enters it, and the way into the suggestion lists.
#pragma once

#include <string>
#include <vector>

#include "menus/menu.h"
#include "model/tuning.h"

namespace menus {

class Tuning : public Menu {
 public:
  Tuning(Arena& arena, std::vector<model::TuneEvent> events);

  // The handler of the asset selection screen: a new list of the chosen
  // asset's suggestions, over this screen's one set of records.
  model::MenuStage* chooseAsset(model::State& state, const std::string& key);

  // The one set of records of this screen. Every list, suggestion screen and
  // decision menu below it points here, so it is never resized after the
  // screen is built.
  std::vector<model::TuneEvent> tuningEvents;
};

// The distinct asset IDs of the events, in order of first appearance.
std::vector<std::string> getTuningAssets(const std::vector<model::TuneEvent>& events);
// The one-line form of every event, in list order.
std::vector<std::string> getTuningIDs(const std::vector<model::TuneEvent>& events);

}  // namespace menus
