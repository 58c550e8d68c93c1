#include <fmt/format.h>

#include "menus/main_menu.h"
#include "menus/numbered_chooser.h"
#include "menus/tuning_screen.h"
#include "menus/suggestion_list.h"
#include "operations/operations.h"

namespace menus {

model::MenuStage* Main::newTuningMenu(model::State& state, const std::string&) {
  if (!state.AgentIsRunning) {
    state.Out->Print("cannot get tuning, {}\n", "no agent was detected");
    return this;
  }
  auto events = operations::GetTuningEvents(state);
  if (!events) {
    state.Out->Print("cannot get tuning, {}\n", events.error().Detailed());
    return this;
  }
  if (events->empty()) {
    state.Out->Print("there are no tuning events\n");
    return this;
  }

  Arena& arena = this->arena();
  auto* tuning = arena.Make<Tuning>(arena, std::move(*events));
  // One all-assets list for the life of this tuning screen: entry 1 always
  // returns to it as it was left.
  auto* allAssets = newTuningEventsMenu(arena, tuning, &tuning->tuningEvents, "All Assets");
  tuning->AddOption("1", fmt::format("Show tuning suggestions ({}) for all assets", tuning->tuningEvents.size()),
                    SimpleTransitHandler(allAssets));
  // Leaving the asset selection goes straight to the main menu, not back here.
  auto* assets = newSetObjMenu(
      arena, this, getTuningAssets(tuning->tuningEvents),
      [tuning](model::State& s, const std::string& key) { return tuning->chooseAsset(s, key); },
      "[tarn-gate/tuning/asset", "option");
  tuning->AddOption("2", "Choose asset to view", SimpleTransitHandler(assets));
  tuning->AddBackWithWarning(this, tuning);
  return tuning;
}

}  // namespace menus
