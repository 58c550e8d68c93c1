/*
 * Turns the failures of a fetch over many assets into one error when none could be read, or a
 * short note of counts.
 */
#include <fmt/format.h>

#include "operations/connect.h"
#include "operations/operations.h"
#include "text/visible.h"

namespace operations {

namespace detail {

std::optional<errors::Error> EveryAssetFailed(const std::vector<AssetFailure>& failures, size_t total,
                                              std::string_view context) {
  // The zero test keeps front() off an empty list; 2 failures of 3 assets give no error, 3 of 3
  // do.
  if (total == 0 || failures.size() < total) return std::nullopt;
  const AssetFailure& first = failures.front();
  return errors::Wrapf(first.error, "{}, {} of {} assets could not be read, first asset {}", context,
                       failures.size(), total, text::Visible(first.assetId));
}

}  // namespace detail

std::string UnreadAssetsNote(size_t failed, size_t total) {
  return fmt::format("{} of {} assets could not be read (see the log)", failed, total);
}

}  // namespace operations
