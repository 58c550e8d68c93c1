// A suggestion list: the tuning suggestions of one asset (or of all), the way
// to pick one of them, and the Save that sends the decisions made so far.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "menus/menu.h"
#include "menus/tuning_session.h"
#include "model/tuning.h"

namespace menus {

// What a list shows when it stands for every asset.
inline constexpr std::string_view kAllAssets = "All Assets";

class SuggestionList : public Menu {
 public:
  SuggestionList(TuningSession& session, std::string asset);

  // The title, the chosen asset's suggestions in full, then the entries.
  void Display(model::State& state) override;
  // Whether the list shows event: every event for "All Assets", else the
  // chosen asset's.
  bool Shows(const model::TuneEvent& event) const;

  // What the list shows, as positions in the session's records, in list
  // order.
  const std::vector<size_t>& Shown() const { return shown_; }
  // The position in the session's records of the suggestion numbered number
  // here: the list numbers what it shows from 1, in list order, so a list of
  // one asset numbers as its report's "Tuning Id" does. Nothing for a number
  // outside the list.
  std::optional<size_t> RecordOf(size_t number) const;
  // The number of the first suggestion shown here whose event ID is id.
  std::optional<size_t> NumberOf(std::string_view id) const;

  // The handler of the suggestion selection screen: number is one of this
  // list's. Leads to the suggestion's screen.
  StagePtr ChooseSuggestion(model::State& state, size_t number);

  TuningSession& Session() const { return session_; }

  // An asset ID, or "All Assets".
  std::string chosenAsset;

 private:
  TuningSession& session_;
  std::vector<size_t> shown_;  // positions in the records of what the list shows, in order
};

// The all-assets list of session, owned by tuningScreen (the session's owner).
SuggestionList& NewAllAssetsList(Menu& tuningScreen, TuningSession& session);
// A new list for asset over session's records: a stage of its own that keeps
// the tuning screen alive. Back, and no to the Save question, lead there.
std::shared_ptr<SuggestionList> NewAssetList(TuningSession& session, std::string asset);

}  // namespace menus
