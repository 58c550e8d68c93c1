// The tuning screen: every tuning suggestion of every asset, fetched once when
// the operator enters it, and the way into the suggestion lists. It is the
// tuning session: it owns the records of its fetch, knows which of their
// decisions are pending, and owns the screens built with it; everything made
// below it keeps it alive, and going back to the main menu frees it all.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "menus/menu.h"
#include "errors/error.h"
#include "menus/yes_or_no.h"
#include "model/state.h"
#include "model/tuning.h"
#include "operations/operations.h"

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
  StagePtr chooseAsset(model::State& state, size_t number);
  // The main menu this screen was entered from: where its Back, the asset
  // selection's Back and every "/" below it lead.
  StageRef Home() const { return home_; }

  // A decision is pending from when it is set until a save has sent its
  // asset: it differs from what the service last had from here (fetched or
  // sent). An undecided one is never sent, so it is never pending; a failed
  // asset's decisions stay pending.
  bool IsPending(size_t index) const;
  size_t PendingCount() const;
  // The count, as the warnings before leaving ask it.
  UnsavedCount PendingCounter() const;
  // The pending decisions by asset, in the order a save sends the assets.
  operations::DecisionsByAsset PendingByAsset() const;

  struct Saving {
    operations::DecisionsByAsset sent;  // the pending decisions the service took
    errors::Status status;              // the refusal that stopped the save
  };
  // Sends the assets that hold pending decisions, each with all its decisions
  // that are not undecided, one after another; the first refusal stops it.
  // With nothing pending it sends nothing.
  Saving SavePending(model::State& state);

  // The one set of records of this screen; every list, suggestion screen and
  // decision menu below it works on these.
  std::vector<model::TuneEvent> tuningEvents;

 private:
  // After the service took asset's decisions: it holds them now.
  void markSent(const std::string& asset);

  StageRef home_;
  std::vector<std::string> saved_;  // each record's decision as the service last had it from here
};

// A new tuning screen over events, a stage of its own that keeps home alive:
// entry 1 leads to its one all-assets list, entry 2 to its asset selection,
// Back (after a warning) to home.
std::shared_ptr<Tuning> NewTuningScreen(StagePtr home, std::vector<model::TuneEvent> events);

// The distinct asset IDs of the events, in order of first appearance.
std::vector<std::string> getTuningAssets(const std::vector<model::TuneEvent>& events);

}  // namespace menus
