#include "menus/suggestion_list.h"

#include <utility>

#include <fmt/format.h>

#include "logs/log.h"
#include "menus/numbered_chooser.h"
#include "menus/suggestion_screen.h"
#include "menus/tuning_screen.h"
#include "menus/yes_or_no.h"
#include "operations/operations.h"

namespace menus {

TuningEvents::TuningEvents(Arena& arena, std::vector<model::TuneEvent>* events, std::string asset)
    : Menu(arena, fmt::format("[tarn-gate/tuning/{}] Choose option [Save]:", asset)),
      tuningEvents(events),
      chosenAsset(std::move(asset)) {}

TuningEvents* newTuningEventsMenu(Arena& arena, model::MenuStage* back, std::vector<model::TuneEvent>* events,
                                  std::string asset) {
  auto* list = arena.Make<TuningEvents>(arena, events, std::move(asset));
  // The selection numbers the whole list, so a key is always a position in
  // the shared records; its Back skips this list and returns where it would.
  auto* select = newSetObjMenu(
      arena, back, getTuningIDs(*events),
      [list](model::State& s, const std::string& key) { return list->chooseTuningId(s, key); }, "[tarn-gate/tuning",
      "Tuning ID");
  list->AddOption("1", "Choose tuning suggestion to handle", SimpleTransitHandler(select));
  list->AddSave([list, back](model::State&, const std::string&) -> model::MenuStage* {
    return NewYesOrNoMenu(
        list->arena(), [list](model::State& s, const std::string& key) { return list->saveDecisions(s, key); },
        SimpleTransitHandler(back), "Do you want to apply now? (y/n)");
  });
  list->AddBack(back);
  return list;
}

void TuningEvents::Display(model::State& state) {
  logs::InfoLog.Print(fmt::format("Chose to view events for asset: {}\n", chosenAsset));
  state.Out->Print("\nTuning Suggestions: {}\n", chosenAsset);
  for (const model::TuneEvent& event : *tuningEvents) {
    if (chosenAsset == kAllAssets || chosenAsset == event.AssetId) state.Out->Print("==============\n{}", event.String());
  }
  Menu::Display(state);
}

model::MenuStage* TuningEvents::chooseTuningId(model::State& state, const std::string& key) {
  const int64_t number = state.InputValidator->GetIntValue(key);
  if (number < 1 || static_cast<size_t>(number) > tuningEvents->size()) {
    state.Out->Print("there is no matching tuning event for this id! Please try again\n");
    return this;
  }
  model::TuneEvent* chosen = &(*tuningEvents)[static_cast<size_t>(number) - 1];
  logs::InfoLog.Print(fmt::format("chosen tuningId to view logs: {}\n", chosen->Represent()));
  return newTuningEventMenu(state, this, chosen);
}

model::MenuStage* TuningEvents::saveDecisions(model::State& state, const std::string&) {
  if (auto saved = operations::SetTuningDecision(state, *tuningEvents); !saved) {
    state.Out->Print("Can't save decisions {}\n", saved.error().Plain());
  }
  return this;
}

}  // namespace menus
