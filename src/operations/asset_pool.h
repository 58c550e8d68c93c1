// The engine of every fetch that asks each asset in turn: up to
// FetchSettings::parallel requests at once, each worker over a connection of
// its own, and the results settled on the calling thread in asset order, so
// that what is printed and logged does not depend on the timing:
// - each asset's log lines are held while it is fetched and written together
//   when its turn comes;
// - once a request passes a time limit, the requests of the assets after it
//   fail at once with the same reason (those under way are woken), as they
//   would one after another: a hung service costs one limit, not one per
//   asset; the assets before it go on;
// - an asset done ahead of its turn whose records would not have fitted in
//   its turn is asked again in its turn (fetch_budget.h);
// - the progress line at a terminal counts the assets done;
// - when the run is stopping (State::Stopping), nothing more is sent, the
//   requests under way are woken and end, and the fetch fails.
// A connection that cannot serve several requests at once is asked one
// asset after another on the calling thread, by the same rules.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "errors/error.h"
#include "model/interfaces.h"
#include "model/state.h"
#include "operations/fetch_budget.h"

namespace operations::detail {

// How the work on one asset ended.
enum class AssetEnd {
  kDone,      // its result (records or failure) is ready to be settled
  kDeferred,  // it gave up ahead of its turn: ask it again in its turn
};

// What the work on one asset uses: the requests go through requests, with
// control handed to each (it cuts them short when the fetch gives up on
// them); the records are decoded against budget.
struct AssetLane {
  std::size_t index;
  model::TuningRequests& requests;
  model::RequestControl& control;
  AssetBudget& budget;
};

class AssetPool {
 public:
  AssetPool(model::State& state, std::size_t count, std::string_view progressName);

  using Work = std::function<AssetEnd(AssetLane&)>;
  // Takes the result of asset index in its turn and says how many bytes of
  // its records stay with the fetch (none when they are handed on).
  using Settle = std::function<errors::Result<std::size_t>(std::size_t index)>;

  // Runs work for every asset, then settle on this thread in asset order,
  // after the asset's log lines were written. work runs on worker threads;
  // it keeps its result where settle finds it. A failure of settle stops the
  // fetch and is its result; a stopped run fails it too.
  errors::Status Run(const Work& work, const Settle& settle);

 private:
  errors::Status runInOrder(const Work& work, const Settle& settle);
  errors::Status runAtOnce(std::vector<std::unique_ptr<model::TuningRequests>> requesters, const Work& work,
                           const Settle& settle);

  model::State& state_;
  std::size_t count_;
  std::string_view progressName_;
  FetchBudget budget_;
};

}  // namespace operations::detail
