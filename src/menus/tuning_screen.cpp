#include "menus/tuning_screen.h"

#include <string>
#include <utility>

#include <fmt/format.h>

#include "menus/numbered_choices.h"
#include "menus/suggestion_list.h"
#include "menus/yes_or_no.h"
#include "text/visible.h"

namespace menus {

TuningScreen::TuningScreen(std::vector<model::TuneEvent> events, StageRef home)
    : Menu("[tarn-gate/tuning] Choose option:"), session_(std::move(events), std::move(home)) {}

std::shared_ptr<TuningScreen> NewTuningScreen(StagePtr home, std::vector<model::TuneEvent> events) {
  auto tuning = NewStage<TuningScreen>(std::move(events), home);
  tuning->Keep(home);
  TuningSession& session = tuning->Session();
  session.SetBack(tuning->Ref());
  // One all-assets list for the life of this tuning screen: entry 1 always
  // returns to it as it was left.
  SuggestionList& allAssets = NewAllAssetsList(*tuning, session);
  tuning->AddOption("1", fmt::format("Show tuning suggestions ({}) for all assets", session.records.size()),
                    SimpleTransitHandler(allAssets.Ref()));
  // Leaving the asset selection goes straight to the main menu, not back here.
  std::vector<std::string> shownAssets = session.Assets();
  for (std::string& asset : shownAssets) asset = text::Visible(asset);
  Menu& assets = NewNumberedChoices(
      *tuning, session,
      {"[tarn-gate/tuning/asset] Choose option:", std::move(shownAssets),
       [t = tuning.get()](model::State& s, size_t number) { return t->ChooseAsset(s, number); }, session.Home()});
  tuning->AddOption("2", "Choose asset to view", SimpleTransitHandler(assets.Ref()));
  AddBackWithWarning(*tuning, session.Home(), session.PendingCounter());
  return tuning;
}

StagePtr TuningScreen::ChooseAsset(model::State&, size_t number) {
  const std::vector<std::string> assets = session_.Assets();
  // The selection screen only hands over its own numbers; anything else
  // leaves the operator on this screen rather than reading past the list.
  if (number < 1 || number > assets.size()) return Self();
  return NewAssetList(session_, assets[number - 1]);
}

}  // namespace menus
