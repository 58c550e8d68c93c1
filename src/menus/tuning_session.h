// The tuning session: what the tuning screens share from the moment the
// operator opens tuning until he goes back to the main menu. It holds the
// records of the one fetch, what the service last had of each decision (so
// which are pending), and where the screens lead when the operator leaves.
// The tuning screen owns it and hands it to every screen below it once, at
// construction; each of those keeps the tuning screen, and so the session,
// alive.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "errors/error.h"
#include "menus/menu.h"
#include "menus/yes_or_no.h"
#include "model/state.h"
#include "model/tuning.h"
#include "operations/operations.h"

namespace menus {

// One record of the session, named by its place in the records: the screens
// below reach the very record (never a copy) without holding an address
// inside the list.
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

class TuningSession {
 public:
  TuningSession(std::vector<model::TuneEvent> events, StageRef home);
  TuningSession(const TuningSession&) = delete;
  TuningSession& operator=(const TuningSession&) = delete;

  RecordRef Record(size_t index) { return RecordRef(records, index); }
  // The distinct asset IDs of the records, in order of first appearance.
  std::vector<std::string> Assets() const;

  // The main menu the session was opened from: where the tuning screen's
  // Back, the asset selection's Back and every "/" below it lead.
  StageRef Home() const { return home_; }
  // The tuning screen: where a list and its suggestion selection go back to.
  StageRef Back() const { return back_; }
  void SetBack(StageRef tuningScreen) { back_ = std::move(tuningScreen); }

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

  // The one set of records of the session (every asset); every list,
  // suggestion screen and decision menu works on these. Never resized.
  std::vector<model::TuneEvent> records;

 private:
  // After the service took asset's decisions: it holds them now.
  void markSent(const std::string& asset);

  StageRef home_;
  StageRef back_;
  std::vector<std::string> saved_;  // each record's decision as the service last had it from here
};

}  // namespace menus
