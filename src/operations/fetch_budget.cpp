#include "operations/fetch_budget.h"

#include <algorithm>

namespace operations::detail {

namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;

}  // namespace

void FetchBudget::Settle(std::size_t kept) {
  std::lock_guard lock(mu_);
  kept_ += kept;
  ++head_;
}

std::size_t FetchBudget::Kept() const {
  std::lock_guard lock(mu_);
  return kept_;
}

AssetBudget::~AssetBudget() {
  std::lock_guard lock(fetch_.mu_);
  if (!head_) fetch_.ahead_ -= now_;
}

void AssetBudget::becomeHeadIfDue() {
  if (head_ || fetch_.head_ != index_) return;
  fetch_.ahead_ -= now_;
  head_ = true;
}

bool AssetBudget::Take(std::size_t bytes) {
  std::lock_guard lock(fetch_.mu_);
  becomeHeadIfDue();
  if (head_) {
    if (fetch_.kept_ + now_ + bytes > fetch_.keepLimit_) {
      keptWhenRefused_ = fetch_.kept_;
      return false;
    }
  } else {
    if (fetch_.ahead_ + bytes > fetch_.aheadLimit_) {
      deferred_ = true;
      return false;
    }
    fetch_.ahead_ += bytes;
  }
  now_ += bytes;
  peak_ = std::max(peak_, now_);
  return true;
}

void AssetBudget::Give(std::size_t bytes) {
  std::lock_guard lock(fetch_.mu_);
  bytes = std::min(bytes, now_);
  now_ -= bytes;
  if (!head_) fetch_.ahead_ -= bytes;
}

bool AssetBudget::FitsInItsTurn() {
  std::lock_guard lock(fetch_.mu_);
  becomeHeadIfDue();
  return fetch_.kept_ + peak_ <= fetch_.keepLimit_;
}

errors::Error AssetBudget::Refusal() const {
  std::lock_guard lock(fetch_.mu_);
  const std::size_t limit = fetch_.keepLimit_ / kMiB;
  if (keptWhenRefused_ == 0) {
    return errors::Errorf("the answer is too large to hold: its records would take more than the {} MiB of memory "
                          "that one fetch may use",
                          limit);
  }
  return errors::Errorf("the answer is too large to hold: its records would take more than the {} MiB of memory "
                        "that one fetch may use, {} MiB of which hold the assets before it",
                        limit, (keptWhenRefused_ + kMiB - 1) / kMiB);
}

}  // namespace operations::detail
