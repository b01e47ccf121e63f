#include "src/run/cluster/shard_ranges.h"

#include <algorithm>
#include <cmath>

namespace pixdoc {

std::vector<ShardRange> BalanceShards(const std::vector<std::uint64_t>& costs, int shards,
                                      const std::vector<bool>& cutAllowed) {
  shards = std::max(shards, 1);
  const size_t count = costs.size();
  // prefix[i]: the cost of images 1..i.
  std::vector<std::uint64_t> prefix(count + 1, 0);
  for (size_t i = 0; i < count; ++i) prefix[i + 1] = prefix[i] + costs[i];
  const double total = static_cast<double>(prefix[count]);
  auto allowed = [&](size_t cut) {  // a shard may begin at image cut + 1
    return cut == 0 || cut == count || cutAllowed.empty() || cutAllowed[cut];
  };
  auto distance = [](std::uint64_t a, double b) { return std::abs(static_cast<double>(a) - b); };

  std::vector<ShardRange> ranges;
  size_t begin = 0;  // images before this one are in earlier shards
  for (int k = 1; k <= shards; ++k) {
    size_t cut = count;
    if (k < shards) {
      const double target = total * k / shards;
      // The first allowed cut at or past the target, and the last allowed
      // one before it: whichever lies nearer the target.
      size_t after = begin;
      while (after < count && (static_cast<double>(prefix[after]) < target || !allowed(after))) ++after;
      size_t before = after;
      while (before > begin && (before == after || !allowed(before))) --before;
      cut = after;
      if (before < after && allowed(before) &&
          distance(prefix[before], target) < distance(prefix[after], target)) {
        cut = before;
      }
    }
    ranges.push_back({static_cast<int>(begin) + 1, static_cast<int>(cut)});
    begin = cut;
  }
  return ranges;
}

}  // namespace pixdoc
