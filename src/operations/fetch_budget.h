// The memory a fetch over every asset may give its records, shared by the
// workers that decode the assets' answers at once, and settled in asset order
// so that the same assets are refused whatever the timing.
//
// The asset whose turn it is (the head: every asset before it is settled)
// decodes against what the fetch keeps: it fails when what is kept and what
// it holds together would pass recordBytes. An asset done ahead of its turn
// cannot know what will be kept by then, so it decodes against a smaller,
// shared allowance (aheadBytes) instead; when that runs out it gives up and
// is asked again in its turn. When its turn comes, its peak is checked
// against the head's rule, and an asset that would not have passed is asked
// again too, so that it fails exactly as it would have one after another.
#pragma once

#include <cstddef>
#include <mutex>
#include <optional>

#include "errors/error.h"
#include "model/record_cost.h"
#include "model/state.h"

namespace operations::detail {

class FetchBudget {
 public:
  explicit FetchBudget(const model::FetchSettings& settings) : keepLimit_(settings.recordBytes),
                                                               aheadLimit_(settings.aheadBytes) {}

  // The records of the head are settled and kept bytes stay with the fetch
  // (none when they were handed on); the next asset becomes the head.
  void Settle(std::size_t kept);
  std::size_t Kept() const;

 private:
  friend class AssetBudget;
  mutable std::mutex mu_;
  const std::size_t keepLimit_;
  const std::size_t aheadLimit_;
  std::size_t head_ = 0;
  std::size_t kept_ = 0;
  std::size_t ahead_ = 0;
};

// One asset's share: what its answer's records take while they are decoded.
class AssetBudget final : public model::RecordBudget {
 public:
  AssetBudget(FetchBudget& fetch, std::size_t index) : fetch_(fetch), index_(index) {}
  ~AssetBudget() override;
  AssetBudget(const AssetBudget&) = delete;
  AssetBudget& operator=(const AssetBudget&) = delete;

  bool Take(std::size_t bytes) override;
  void Give(std::size_t bytes) override;

  // The allowance ahead of the asset's turn ran out: ask again in its turn.
  bool Deferred() const { return deferred_; }
  // Why the records were refused, once Take said no in the asset's turn.
  errors::Error Refusal() const;
  // In the asset's turn, with its answer read: whether what it took ahead of
  // its turn stayed within what it could have taken in its turn (afterwards
  // it was held to that already). Its allowance ahead goes back either way.
  bool FitsInItsTurn();

 private:
  void becomeHeadIfDue();  // under the fetch's lock

  FetchBudget& fetch_;
  const std::size_t index_;
  bool head_ = false;
  bool deferred_ = false;
  std::size_t now_ = 0;
  std::size_t peakAhead_ = 0;  // the most it held ahead of its turn
  std::size_t keptWhenRefused_ = 0;
};

}  // namespace operations::detail
