#include "operations/asset_pool.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "logs/log.h"
#include "ports/aids.h"

namespace operations::detail {

namespace {

constexpr std::string_view kStopping = "the tool is stopping";
// How often the calling thread looks whether the run is stopping while it
// waits for the workers.
constexpr std::chrono::milliseconds kStopLook{100};
// How many assets may be done ahead of the one whose turn it is, per worker:
// enough to keep every worker busy behind a slow asset, few enough that the
// results waiting for their turn stay small.
constexpr std::size_t kAheadPerWorker = 4;

errors::Error stopped() { return errors::New(std::string(kStopping)); }

// The fetch's reasons to give up on a request: the run stopping, or a time
// limit passed by the request of an earlier asset.
class Cutoff {
 public:
  std::optional<std::string> For(std::size_t index) const {
    std::lock_guard lock(mu_);
    if (stopping_) return std::string(kStopping);
    if (passed_ && passed_->first < index) return passed_->second;
    return std::nullopt;
  }
  // Whether this is now the earliest asset past a limit.
  bool Passed(std::size_t index, std::string reason) {
    std::lock_guard lock(mu_);
    if (passed_ && passed_->first <= index) return false;
    passed_.emplace(index, std::move(reason));
    return true;
  }
  void Stop() {
    std::lock_guard lock(mu_);
    stopping_ = true;
  }

 private:
  mutable std::mutex mu_;
  std::optional<std::pair<std::size_t, std::string>> passed_;
  bool stopping_ = false;
};

// Runs the work of one asset with its log lines held.
AssetEnd workHolding(const AssetPool::Work& work, AssetLane& lane, std::string& held) {
  logs::HoldLines hold(held);
  return work(lane);
}

}  // namespace

AssetPool::AssetPool(model::State& state, std::size_t count, std::string_view progressName)
    : state_(state), count_(count), progressName_(progressName), budget_(state.Fetching) {}

errors::Status AssetPool::Run(const Work& work, const Settle& settle) {
  const std::size_t workers = std::min(state_.Fetching.parallel, count_);
  if (workers <= 1) return runInOrder(work, settle);
  std::vector<std::unique_ptr<model::TuningRequests>> requesters;
  for (std::size_t w = 0; w < workers; ++w) {
    auto requester = state_.TuningCon->NewRequester();
    if (!requester) break;
    requesters.push_back(std::move(requester));
  }
  if (requesters.size() <= 1) return runInOrder(work, settle);
  return runAtOnce(std::move(requesters), work, settle);
}

errors::Status AssetPool::runInOrder(const Work& work, const Settle& settle) {
  ports::ProgressLine progress(*state_.Aids, progressName_, count_);
  Cutoff cutoff;
  for (std::size_t i = 0; i < count_; ++i) {
    if (state_.Stopping()) return errors::Fail(stopped());
    model::RequestControl control;
    control.stopReason = [this, &cutoff, i]() -> std::optional<std::string> {
      if (state_.Stopping()) return std::string(kStopping);
      return cutoff.For(i);
    };
    // Every asset here is asked in its turn, so none is ever deferred.
    AssetBudget budget(budget_, i);
    AssetLane lane{i, *state_.TuningCon, control, budget};
    std::string held;
    workHolding(work, lane, held);
    if (control.timeLimitPassed) cutoff.Passed(i, *control.timeLimitPassed);
    logs::WriteHeldLines(held);
    progress.Advance();
    auto kept = settle(i);
    if (!kept) return errors::Fail(kept.error());
    budget_.Settle(*kept);
  }
  return {};
}

errors::Status AssetPool::runAtOnce(std::vector<std::unique_ptr<model::TuningRequests>> requesters, const Work& work,
                                    const Settle& settle) {
  enum class Stage { kWaiting, kRunning, kDone, kDeferred };
  struct Slot {
    Stage stage = Stage::kWaiting;
    bool counted = false;  // in the progress already
    std::string log;
    std::unique_ptr<AssetBudget> budget;
  };
  const std::size_t workers = requesters.size();
  const std::size_t window = kAheadPerWorker * workers;
  std::vector<Slot> slots(count_);
  std::vector<std::optional<std::size_t>> running(workers);
  std::mutex mu;
  std::condition_variable changed;
  std::size_t next = 0;
  std::size_t settledUpTo = 0;
  std::size_t done = 0;
  std::optional<std::size_t> again;
  bool quit = false;
  Cutoff cutoff;

  // Wakes the requests under way for the assets that pass (under mu).
  auto wake = [&](auto&& which) {
    for (std::size_t w = 0; w < workers; ++w) {
      if (running[w] && which(*running[w])) requesters[w]->Interrupt();
    }
  };

  auto worker = [&](std::size_t w) {
    std::unique_lock lock(mu);
    for (;;) {
      changed.wait(lock, [&] { return quit || again || (next < count_ && next < settledUpTo + window); });
      if (quit) return;
      std::size_t i = 0;
      if (again) {
        i = *std::exchange(again, std::nullopt);
      } else {
        i = next++;
      }
      Slot& slot = slots[i];
      slot.stage = Stage::kRunning;
      slot.budget = std::make_unique<AssetBudget>(budget_, i);
      running[w] = i;
      lock.unlock();

      model::RequestControl control;
      control.stopReason = [&cutoff, i] { return cutoff.For(i); };
      AssetLane lane{i, *requesters[w], control, *slot.budget};
      std::string held;
      const AssetEnd end = workHolding(work, lane, held);

      lock.lock();
      running[w].reset();
      if (control.timeLimitPassed && cutoff.Passed(i, *control.timeLimitPassed)) {
        wake([i](std::size_t other) { return other > i; });
      }
      if (end == AssetEnd::kDeferred) {
        slot.budget.reset();
        slot.stage = Stage::kDeferred;
      } else {
        slot.log = std::move(held);
        slot.stage = Stage::kDone;
        if (!std::exchange(slot.counted, true)) ++done;
      }
      changed.notify_all();
    }
  };

  std::vector<std::thread> threads;
  threads.reserve(workers);
  for (std::size_t w = 0; w < workers; ++w) threads.emplace_back(worker, w);

  errors::Status result;
  {
    ports::ProgressLine progress(*state_.Aids, progressName_, count_);
    std::size_t shown = 0;
    std::unique_lock lock(mu);
    while (settledUpTo < count_) {
      changed.wait_for(lock, kStopLook, [&] {
        const Stage s = slots[settledUpTo].stage;
        return s == Stage::kDone || s == Stage::kDeferred || done != shown;
      });
      const std::size_t nowDone = done;
      lock.unlock();
      for (; shown < nowDone; ++shown) progress.Advance();
      if (state_.Stopping()) {
        result = errors::Fail(stopped());
        lock.lock();
        break;
      }
      lock.lock();
      Slot& slot = slots[settledUpTo];
      if (slot.stage == Stage::kDeferred) {
        slot.stage = Stage::kWaiting;
        again = settledUpTo;
        changed.notify_all();
        continue;
      }
      if (slot.stage != Stage::kDone) continue;
      lock.unlock();
      const bool fits = slot.budget->FitsInItsTurn();
      errors::Result<std::size_t> kept = 0;
      if (fits) {
        logs::WriteHeldLines(slot.log);
        slot.log = std::string();
        kept = settle(settledUpTo);
        if (kept) budget_.Settle(*kept);
      }
      lock.lock();
      slot.budget.reset();
      if (!fits) {
        // Asked again in its turn, it fails (or not) as it would one asset
        // after another; what it logged ahead of its turn goes.
        slot.log = std::string();
        slot.stage = Stage::kWaiting;
        again = settledUpTo;
        changed.notify_all();
        continue;
      }
      if (!kept) {
        result = errors::Fail(kept.error());
        break;
      }
      ++settledUpTo;
      changed.notify_all();
    }
    quit = true;
    cutoff.Stop();
    wake([](std::size_t) { return true; });
    changed.notify_all();
  }
  for (std::thread& t : threads) t.join();
  return result;
}

}  // namespace operations::detail
