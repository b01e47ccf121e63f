// Splitting a run's numbered image list into shards: contiguous index
// ranges whose estimated costs are as even as the images allow.
#pragma once

#include <cstdint>
#include <vector>

namespace pixdoc {

// Images first..last (1-based, inclusive); empty when first > last (a run
// with fewer images than shards).
struct ShardRange {
  int first = 1;
  int last = 0;
  [[nodiscard]] int Size() const { return last >= first ? last - first + 1 : 0; }
  bool operator==(const ShardRange&) const = default;
};

// costs[i]: the estimated cost of image i + 1. cutAllowed[i] (same size, or
// empty for "everywhere"): whether a shard may begin at image i + 1; a cut
// is never placed where it is not allowed (images that must stay in one
// shard). Returns `shards` (at least 1) ranges that cover every image once,
// in order. Each cut lies where the running cost is nearest to its share
// of the total, so no shard costs more than its share plus the largest
// image's cost (unless forbidden cuts make that impossible).
[[nodiscard]] std::vector<ShardRange> BalanceShards(const std::vector<std::uint64_t>& costs,
                                                    int shards,
                                                    const std::vector<bool>& cutAllowed = {});

}  // namespace pixdoc
