/*
 * Turns a list of tuning events into one POST per asset and logs what is about to go out.
 * SendDecisions connects once, groups the events with GroupDecisions and passes each group to
 * SendAssetDecisions, which relies on that connection. The groups sit in a std::map, so the log
 * line, the progress steps and the posts share one ascending order of asset IDs.
 */
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "logs/log.h"
#include "model/wire.h"
#include "operations/connect.h"
#include "operations/operations.h"
#include "text/url.h"
#include "text/visible.h"

namespace operations {
namespace {

using AssetTuning = DecisionsByAsset;

// [event1 event2 ...] with each event in its report form.
std::string EventsText(const std::vector<model::TuneEvent>& events) {
  std::string out = "[";
  for (size_t i = 0; i < events.size(); ++i) {
    if (i > 0) out += ' ';
    out += events[i].String();
  }
  out += ']';
  return out;
}

// map[asset1:[{id1 benign} {id2 malicious}] asset2:[...]]
std::string GroupingText(const AssetTuning& assetTuning) {
  std::string out = "map[";
  bool firstAsset = true;
  for (const auto& [asset, decisions] : assetTuning) {
    if (!firstAsset) out += ' ';
    firstAsset = false;
    text::AppendVisible(out, asset);
    out += ":[";
    for (size_t i = 0; i < decisions.size(); ++i) {
      if (i > 0) out += ' ';
      out += '{';
      text::AppendVisible(out, decisions[i].ID);
      out += ' ';
      text::AppendVisible(out, decisions[i].Decision);
      out += '}';
    }
    out += ']';
  }
  out += ']';
  return out;
}

}  // namespace

DecisionsByAsset GroupDecisions(const std::vector<model::TuneEvent>& tuningEvents) {
  // Undecided events stay open on the service, so they are not sent at all.
  DecisionsByAsset assetTuning;
  for (const model::TuneEvent& event : tuningEvents) {
    if (event.Decision == kUndecided) continue;
    // The asset's entry is made by its first decided event, so an asset with only undecided events
    // gets no entry and no empty POST.
    assetTuning[event.AssetId].push_back({event.ID, event.Decision});
  }
  return assetTuning;
}

errors::Status SendDecisions(model::State& state, const std::vector<model::TuneEvent>& tuningEvents,
                             const AssetSent& sent) {
  logs::InfoLog.Print(fmt::format("tuning decisions to save: {}\n", EventsText(tuningEvents)));
  if (auto st = detail::Connect(state, "failed to connect to tuning service"); !st) return st;

  const AssetTuning assetTuning = GroupDecisions(tuningEvents);
  logs::InfoLog.Print(fmt::format("tuning decisions per asset to save: {}\n", GroupingText(assetTuning)));

  // Counts the assets with something to send, not the configured ones. With none, the loop is
  // skipped and the save succeeds without a POST.
  ports::ProgressLine progress(*state.Aids, "Saving decisions", assetTuning.size());
  for (const auto& [asset, decisions] : assetTuning) {
    progress.Advance();
    if (auto st = SendAssetDecisions(state, asset, decisions); !st) return st;
    // The callback is empty by default, and calling an empty std::function throws. It runs only
    // after the asset's POST succeeded.
    if (sent) sent(asset);
  }
  return {};
}

errors::Status SendAssetDecisions(model::State& state, const std::string& assetId,
                                  const std::vector<model::TuningDecision>& decisions) {
  const std::string body = model::WriteDecisions(decisions);
  logs::InfoLog.Print(fmt::format("send post request, body: {}\n", text::Visible(body)));
  // Only the failure of the request matters here; the text of a successful answer is not looked
  // at.
  if (auto answer = state.TuningCon->SendRequest("assets/" + text::PathEscape(assetId) + "/tuning", body); !answer) {
    return errors::Fail(errors::Wrap(answer.error(), "failed to set the tuning decision"));
  }
  return {};
}

}  // namespace operations
