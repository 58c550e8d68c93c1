// What the fetches of statistics and of tuning events share: the pool over
// the assets, one result slot per asset, and how the results are settled in
// asset order (failures collected, records handed on or kept).
#pragma once

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/record_cost.h"
#include "operations/asset_pool.h"
#include "operations/operations.h"

namespace operations::detail {

template <typename Record>
struct AssetResult {
  std::vector<Record> records;
  std::optional<AssetFailure> failure;
  std::vector<LeftOut> leftOut;
};

// What records kept to the end of a fetch take: their texts and lists, and
// their own size three times over, for the list that holds them (which
// grows by doubling, and holds the old block while it moves).
template <typename Record>
std::size_t KeptBytes(const std::vector<Record>& records) {
  std::size_t bytes = 3 * sizeof(Record) * records.size();
  for (const Record& r : records) bytes += model::HeapBytes(r);
  return bytes;
}

// Runs fetchOne(lane, assetId, result) for every asset through the pool and
// hands each asset's records to take in asset order; take says how many
// bytes of them it keeps. The assets that failed and the records left out
// come back in order; the records stay empty.
template <typename Record, typename FetchOne>
errors::Result<AssetsFetch<Record>> FetchEach(model::State& state, const std::vector<std::string>& assetIds,
                                                    std::string_view progressName, FetchOne&& fetchOne,
                                                    const RecordsTaker<Record>& take) {
  std::vector<AssetResult<Record>> results(assetIds.size());
  AssetsFetch<Record> fetched;
  AssetPool pool(state, assetIds.size(), progressName);
  auto ran = pool.Run(
      [&](AssetLane& lane) {
        results[lane.index] = {};
        return fetchOne(lane, assetIds[lane.index], results[lane.index]);
      },
      [&](std::size_t index) -> errors::Result<std::size_t> {
        AssetResult<Record> result = std::move(results[index]);
        std::move(result.leftOut.begin(), result.leftOut.end(), std::back_inserter(fetched.leftOut));
        if (result.failure) {
          fetched.failures.push_back(std::move(*result.failure));
          return 0;
        }
        return take(result.records);
      });
  if (!ran) return errors::Fail(ran.error());
  return fetched;
}

// A taker that keeps every record in into, counted as KeptBytes. The first
// asset's list becomes into as it is, without a copy.
template <typename Record>
RecordsTaker<Record> KeepIn(std::vector<Record>& into) {
  return [&into](std::vector<Record>& records) -> errors::Result<std::size_t> {
    const std::size_t bytes = KeptBytes(records);
    if (into.empty()) {
      into = std::move(records);
    } else {
      into.insert(into.end(), std::make_move_iterator(records.begin()), std::make_move_iterator(records.end()));
    }
    return bytes;
  };
}

}  // namespace operations::detail
