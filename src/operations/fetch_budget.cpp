/*
 * Counts the bytes of decoded records against two limits, with the shared totals behind the one
 * mutex of FetchBudget. What an asset takes ahead of its turn is added to ahead_; once it is the
 * head, its bytes leave ahead_ and are weighed together with kept_. Settle moves the head on, and
 * an asset notices this only at its next Take or FitsInItsTurn.
 */
#include "operations/fetch_budget.h"

#include <algorithm>
#include <string>

#include <fmt/format.h>

namespace operations::detail {

namespace {

// "160 MiB", or "60 KiB" for a budget under a MiB; rounded up.
std::string sizeText(std::size_t bytes) {
  constexpr std::size_t kKiB = 1024;
  constexpr std::size_t kMiB = kKiB * kKiB;
  // One byte over 1 MiB gives "2 MiB".
  if (bytes >= kMiB) return fmt::format("{} MiB", (bytes + kMiB - 1) / kMiB);
  return fmt::format("{} KiB", (bytes + kKiB - 1) / kKiB);
}

}  // namespace

void FetchBudget::Settle(std::size_t kept) {
  std::lock_guard lock(mu_);
  kept_ += kept;
  // Goes up by one per call, so every asset must be settled once, in index order, even when it
  // keeps nothing.
  ++head_;
}

std::size_t FetchBudget::Kept() const {
  std::lock_guard lock(mu_);
  return kept_;
}

AssetBudget::~AssetBudget() {
  std::lock_guard lock(fetch_.mu_);
  // A head's bytes have left ahead_ already; subtracting them twice would wrap the unsigned total.
  if (!head_) fetch_.ahead_ -= now_;
}

void AssetBudget::becomeHeadIfDue() {
  if (head_ || fetch_.head_ != index_) return;
  fetch_.ahead_ -= now_;
  head_ = true;
}

bool AssetBudget::Take(std::size_t bytes) {
  std::lock_guard lock(fetch_.mu_);
  const bool wasAhead = !head_;
  becomeHeadIfDue();
  // Its turn came while it was read: had it been read in its turn, what it
  // held ahead of it would have counted against what the fetch keeps.
  if (head_ && wasAhead && peakAhead_ > 0 && fetch_.kept_ + peakAhead_ > fetch_.keepLimit_) {
    deferred_ = true;
    return false;
  }
  if (head_) {
    // With a limit of 100, 70 kept and 20 held, 10 more pass and 11 are refused.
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
  if (!head_) peakAhead_ = std::max(peakAhead_, now_);
  return true;
}

void AssetBudget::Give(std::size_t bytes) {
  std::lock_guard lock(fetch_.mu_);
  // Capped at what is held, so that neither total wraps below zero.
  bytes = std::min(bytes, now_);
  now_ -= bytes;
  if (!head_) fetch_.ahead_ -= bytes;
}

bool AssetBudget::FitsInItsTurn() {
  std::lock_guard lock(fetch_.mu_);
  becomeHeadIfDue();
  // The peak decides, not now_, which Give may have lowered since.
  return peakAhead_ == 0 || fetch_.kept_ + peakAhead_ <= fetch_.keepLimit_;
}

errors::Error AssetBudget::Refusal() const {
  std::lock_guard lock(fetch_.mu_);
  const std::string limit = sizeText(fetch_.keepLimit_);
  if (keptWhenRefused_ == 0) {
    return errors::Errorf("the answer is too large to hold: its records would take more than the {} of memory "
                          "that one fetch may use",
                          limit);
  }
  return errors::Errorf("the answer is too large to hold: its records would take more than the {} of memory "
                        "that one fetch may use, {} of which hold the assets before it",
                        limit, sizeText(keptWhenRefused_));
}

}  // namespace operations::detail
