#include "menus/tuning_session.h"

#include <string_view>
#include <unordered_set>
#include <utility>

namespace menus {

TuningSession::TuningSession(std::vector<model::TuneEvent> events, StageRef home)
    : records(std::move(events)), home_(std::move(home)) {
  saved_.reserve(records.size());
  for (const model::TuneEvent& event : records) saved_.push_back(event.Decision);
}

// One look-up per suggestion: a list of 25,000 suggestions over 5,000 assets
// must not compare every suggestion with every asset seen before it.
std::vector<std::string> TuningSession::Assets() const {
  std::vector<std::string> assets;
  std::unordered_set<std::string_view> seen;
  for (const model::TuneEvent& event : records) {
    if (seen.insert(event.AssetId).second) assets.push_back(event.AssetId);
  }
  return assets;
}

bool TuningSession::IsPending(size_t index) const {
  const std::string& decision = records[index].Decision;
  return decision != operations::kUndecided && decision != saved_[index];
}

size_t TuningSession::PendingCount() const {
  size_t count = 0;
  for (size_t i = 0; i < records.size(); ++i) count += IsPending(i) ? 1 : 0;
  return count;
}

UnsavedCount TuningSession::PendingCounter() const {
  // The warnings that ask belong to screens of the session, which keep it alive.
  return [this] { return PendingCount(); };
}

operations::DecisionsByAsset TuningSession::PendingByAsset() const {
  operations::DecisionsByAsset pending;
  for (size_t i = 0; i < records.size(); ++i) {
    if (IsPending(i)) pending[records[i].AssetId].push_back({records[i].ID, records[i].Decision});
  }
  return pending;
}

TuningSession::Saving TuningSession::SavePending(model::State& state) {
  Saving saving;
  const operations::DecisionsByAsset pending = PendingByAsset();
  if (pending.empty()) return saving;
  // An asset goes out whole, so its decisions saved before go again with the
  // new ones; an asset with nothing pending is left alone.
  std::vector<model::TuneEvent> toSend;
  for (const model::TuneEvent& event : records) {
    if (pending.contains(event.AssetId)) toSend.push_back(event);
  }
  saving.status = operations::SendDecisions(state, toSend, [&](const std::string& asset) {
    markSent(asset);
    saving.sent.emplace(asset, pending.at(asset));
  });
  return saving;
}

void TuningSession::markSent(const std::string& asset) {
  for (size_t i = 0; i < records.size(); ++i) {
    // An undecided record was not in the request: the service keeps what it had.
    if (records[i].AssetId == asset && records[i].Decision != operations::kUndecided) {
      saved_[i] = records[i].Decision;
    }
  }
}

}  // namespace menus
