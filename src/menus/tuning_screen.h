// The tuning screen: every tuning suggestion of every asset, fetched once when
// the operator enters it, and the way into the suggestion lists. It owns the
// tuning session and the screens built with it; everything made below it
// keeps it alive, and going back to the main menu frees it all.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "menus/menu.h"
#include "menus/tuning_session.h"
#include "model/state.h"
#include "model/tuning.h"

namespace menus {

class TuningScreen : public Menu {
 public:
  TuningScreen(std::vector<model::TuneEvent> events, StageRef home);

  // The handler of the asset selection screen: a new list of the chosen
  // asset's suggestions, over the session's one set of records.
  StagePtr ChooseAsset(model::State& state, size_t number);

  TuningSession& Session() { return session_; }

 private:
  TuningSession session_;
};

// A new tuning screen over events, a stage of its own that keeps home alive:
// entry 1 leads to its one all-assets list, entry 2 to its asset selection,
// Back (after a warning) to home.
std::shared_ptr<TuningScreen> NewTuningScreen(StagePtr home, std::vector<model::TuneEvent> events);

}  // namespace menus
