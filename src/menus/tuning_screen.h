// The tuning screen: every tuning suggestion of every asset, fetched once when
// the operator enters it, and the way into the suggestion lists. It is the
// tuning session: it owns the records of its fetch and the screens built with
// it, and everything made below it keeps it alive; going back to the main
// menu frees it all.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "menus/menu.h"
#include "menus/yes_or_no.h"
#include "model/tuning.h"

namespace menus {

// One record of a tuning screen, named by its place in the screen's records:
// the screens below reach the very record (never a copy) without holding an
// address inside the list.
class RecordRef {
 public:
  RecordRef(std::vector<model::TuneEvent>& records, size_t index) : records_(&records), index_(index) {}
  model::TuneEvent& operator*() const { return (*records_)[index_]; }
  model::TuneEvent* operator->() const { return &**this; }
  size_t Index() const { return index_; }

 private:
  std::vector<model::TuneEvent>* records_;
  size_t index_;
};

class Tuning : public Menu {
 public:
  Tuning(std::vector<model::TuneEvent> events, StageRef home);

  // The handler of the asset selection screen: a new list of the chosen
  // asset's suggestions, over this screen's one set of records.
  StagePtr chooseAsset(model::State& state, const std::string& key);
  // The main menu this screen was entered from: where its Back, the asset
  // selection's Back and every "/" below it lead.
  StageRef Home() const { return home_; }

  // The decisions that a save would send and the service does not have from
  // this screen yet: set since the fetch, or since the last successful save.
  size_t Unsaved() const;
  // The same, as the warnings before leaving ask it.
  UnsavedCount UnsavedCounter() const;
  // After a successful save: the service holds what the records hold now.
  void MarkSaved();
  // The decision of record index as the service last had it from here.
  const std::string& SavedDecision(size_t index) const { return saved_[index]; }

  // The one set of records of this screen; every list, suggestion screen and
  // decision menu below it works on these.
  std::vector<model::TuneEvent> tuningEvents;

 private:
  StageRef home_;
  std::vector<std::string> saved_;  // each record's decision as last fetched or saved
};

// A new tuning screen over events, a stage of its own that keeps home alive:
// entry 1 leads to its one all-assets list, entry 2 to its asset selection,
// Back (after a warning) to home.
std::shared_ptr<Tuning> NewTuningScreen(StagePtr home, std::vector<model::TuneEvent> events);

// The distinct asset IDs of the events, in order of first appearance.
std::vector<std::string> getTuningAssets(const std::vector<model::TuneEvent>& events);
// The one-line form of every event, in list order.
std::vector<std::string> getTuningIDs(const std::vector<model::TuneEvent>& events);

}  // namespace menus
