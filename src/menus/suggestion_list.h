// A suggestion list: the tuning suggestions of one asset (or of all), the way
// to pick one of them, and the Save that sends the decisions made so far.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "menus/menu.h"
#include "menus/tuning_screen.h"
#include "model/tuning.h"

namespace menus {

// What a list shows when it stands for every asset.
inline constexpr std::string_view kAllAssets = "All Assets";

class TuningEvents : public Menu {
 public:
  TuningEvents(Tuning& tuning, std::string asset);

  // The title, the chosen asset's suggestions in full, then the entries.
  void Display(model::State& state) override;
  // Whether the list shows event: every event for "All Assets", else the
  // chosen asset's.
  bool Shows(const model::TuneEvent& event) const;

  // What the list shows, as positions in the tuning screen's records, in
  // list order.
  const std::vector<size_t>& Shown() const { return shown_; }
  // The position in the tuning screen's records of the suggestion numbered
  // number here: the list numbers what it shows from 1, in list order, so a
  // list of one asset numbers as its report's "Tuning Id" does. Nothing for a
  // number outside the list.
  std::optional<size_t> RecordOf(size_t number) const;
  // The number of the first suggestion shown here whose event ID is id.
  std::optional<size_t> NumberOf(std::string_view id) const;

  // The handler of the suggestion selection screen: number is one of this
  // list's.
  StagePtr chooseTuningId(model::State& state, size_t number);
  // Sends the pending decisions of the tuning screen (every asset that holds
  // one) and stays here; with none pending it says so and sends nothing. A
  // failure is shown as one line.
  StagePtr saveDecisions(model::State& state, const std::string& key);

  // The tuning screen whose records this list shows; its Back leads there.
  Tuning& tuning() const { return tuning_; }

  // The tuning screen's one set of records (every asset), never a copy.
  std::vector<model::TuneEvent>& tuningEvents;
  // An asset ID, or "All Assets".
  std::string chosenAsset;

 private:
  Tuning& tuning_;
  std::vector<size_t> shown_;  // positions in the records of what the list shows, in order
};

// The all-assets list of tuning, owned by it.
TuningEvents& newAllAssetsMenu(Tuning& tuning);
// A new list for asset over tuning's records: a stage of its own that keeps
// tuning alive. Back, and no to the Save question, lead to tuning.
std::shared_ptr<TuningEvents> newTuningEventsMenu(Tuning& tuning, std::string asset);

// A new "Do you want to apply now? (y/n)": yes saves the decisions of list
// and stays on list, no leads to ifNo. It keeps list alive while it is asked.
StagePtr askToApply(TuningEvents& list, StageRef ifNo);

}  // namespace menus
