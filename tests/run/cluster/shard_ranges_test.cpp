// Shards of a planned run: contiguous ranges that cover every image once,
// balanced by estimated cost, never cut between images that must stay
// together; and the cost estimate that balances them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

#include "src/run/cluster/image_cost.h"
#include "src/run/cluster/plan_units.h"
#include "src/run/cluster/shard_ranges.h"
#include "src/run/settings_record.h"
#include "src/util/error.h"

namespace pixdoc {
namespace {

std::vector<std::uint64_t> Costs(std::initializer_list<std::pair<int, std::uint64_t>> runs) {
  std::vector<std::uint64_t> costs;
  for (const auto& [count, cost] : runs) costs.insert(costs.end(), count, cost);
  return costs;
}

void ExpectBalancedCover(const std::vector<std::uint64_t>& costs, int shards,
                         const std::vector<bool>& allowed = {}) {
  const std::vector<ShardRange> ranges = BalanceShards(costs, shards, allowed);
  ASSERT_EQ(ranges.size(), static_cast<size_t>(shards));
  const std::uint64_t total = std::accumulate(costs.begin(), costs.end(), std::uint64_t{0});
  const std::uint64_t largest = costs.empty() ? 0 : *std::max_element(costs.begin(), costs.end());
  int next = 1;
  for (const ShardRange& range : ranges) {
    EXPECT_EQ(range.first, next) << "a gap or an overlap";
    EXPECT_GE(range.last, range.first - 1);
    next = range.last + 1;
    if (range.Size() > 0 && !allowed.empty() && range.first > 1) {
      EXPECT_TRUE(allowed[static_cast<size_t>(range.first - 1)]) << "cut at " << range.first;
    }
    std::uint64_t cost = 0;
    for (int i = range.first; i <= range.last; ++i) cost += costs[static_cast<size_t>(i - 1)];
    if (allowed.empty()) {
      EXPECT_LE(cost, total / static_cast<std::uint64_t>(shards) + largest)
          << "shard " << range.first << "-" << range.last;
    }
  }
  EXPECT_EQ(next, static_cast<int>(costs.size()) + 1) << "not every image is in a shard";
}

TEST(ShardRanges, CoverEveryImageOnceAndBalanceTheCost) {
  struct Case {
    const char* what;
    std::vector<std::uint64_t> costs;
    int shards;
  };
  const Case cases[] = {
      {"equal images", Costs({{10, 5}}), 3},
      {"one shard", Costs({{7, 3}}), 1},
      {"as many shards as images", Costs({{4, 9}}), 4},
      {"more shards than images", Costs({{2, 9}}), 5},
      {"no image", {}, 3},
      {"one huge image first", Costs({{1, 1000}, {30, 10}}), 4},
      {"one huge image last", Costs({{30, 10}, {1, 1000}}), 4},
      {"small pages then big ones", Costs({{500, 1}, {500, 60}}), 7},
      {"big pages then small ones", Costs({{100, 60}, {900, 1}}), 10},
      {"alternating", Costs({{1, 1}, {1, 100}, {1, 1}, {1, 100}, {1, 1}, {1, 100}}), 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectBalancedCover(c.costs, c.shards);
  }
}

TEST(ShardRanges, CutsOnlyWhereAllowed) {
  const std::vector<std::uint64_t> costs = Costs({{12, 10}});
  std::vector<bool> allowed(12, true);
  // Images 4 to 7 write one PDF: no shard may begin at 5, 6 or 7.
  allowed[4] = allowed[5] = allowed[6] = false;
  ExpectBalancedCover(costs, 2, allowed);
  ExpectBalancedCover(costs, 3, allowed);
  ExpectBalancedCover(costs, 6, allowed);
}

// Without a text layer the bytes count; with one each page costs the same
// recognition whatever its size, so frames of a multi-page file count.
TEST(ShardRanges, CostFollowsBytesAndWithOcrThePages) {
  EXPECT_LT(EstimatedCost(50'000, 1, false), EstimatedCost(3'000'000, 1, false));
  EXPECT_GT(EstimatedCost(3'000'000, 1, false), 10 * EstimatedCost(50'000, 1, false));
  const std::uint64_t smallPage = EstimatedCost(50'000, 1, true);
  const std::uint64_t bigPage = EstimatedCost(3'000'000, 1, true);
  EXPECT_LT(bigPage, 3 * smallPage) << "with OCR a page costs about the same whatever its size";
  EXPECT_GT(EstimatedCost(150'000, 3, true), 2 * smallPage) << "three frames, three recognitions";
}

// With one PDF per folder a plan's units are its folders, numbered by their
// first image as a run numbers them, each shard holding the folders of its
// images; a plan whose shards cut a folder (edited after it was made) is
// refused. Without it the units are the images and the shards as planned.
TEST(PlanUnits, FoldersOfOnePdfAreTheUnitsOfTheirShard) {
  ConversionSettings settings;
  settings.PdfPerFolder = true;
  RunPlan plan;
  plan.header = {.inputPath = "/in/", .outputFolder = "/out/", .settings = FullSettingsText(settings)};
  for (const char* image : {"/in/a/1.tif", "/in/a/2.tif", "/in/b/1.tif", "/in/top.tif", "/in/c/1.tif",
                            "/in/c/2.tif"}) {
    const std::string path = image;
    const std::string folder = path.substr(0, path.rfind('/'));
    plan.images.push_back({.sourcePath = path,
                           .outputPath = (folder == "/in" ? "/out/in" : "/out" + folder.substr(3)) + ".pdf"});
  }
  plan.shards = {{1, 3}, {4, 4}, {5, 6}};
  const PlanUnits units = UnitsOf(plan, "/run/");
  EXPECT_TRUE(units.volumes);
  ASSERT_EQ(units.units.size(), 4u);
  EXPECT_EQ(units.units[0].sourcePath, "/in/a");
  EXPECT_EQ(units.units[0].outputPath, "/out/a.pdf");
  EXPECT_EQ(units.units[2].sourcePath, "/in");
  EXPECT_EQ(units.sources[0], (std::vector<std::string>{"/in/a/1.tif", "/in/a/2.tif"}));
  EXPECT_EQ(units.sources[3], (std::vector<std::string>{"/in/c/1.tif", "/in/c/2.tif"}));
  EXPECT_EQ(units.shards, (std::vector<ShardRange>{{1, 2}, {3, 3}, {4, 4}}));

  // A shard of no image has no folder either.
  plan.shards = {{1, 0}, {1, 4}, {5, 6}};
  EXPECT_EQ(UnitsOf(plan, "/run/").shards, (std::vector<ShardRange>{{1, 0}, {1, 3}, {4, 4}}));

  plan.shards = {{1, 1}, {2, 4}, {5, 6}};  // folder a cut in two
  try {
    (void)UnitsOf(plan, "/run/");
    ADD_FAILURE() << "a plan that cuts a folder was taken";
  } catch (const Error& error) {
    EXPECT_EQ(error.Message().rfind("转换计划无法读取!/run/plan", 0), 0u) << error.Message();
  }

  plan.header.settings = FullSettingsText(ConversionSettings{});
  plan.shards = {{1, 1}, {2, 4}, {5, 6}};
  const PlanUnits images = UnitsOf(plan, "/run/");
  EXPECT_FALSE(images.volumes);
  EXPECT_EQ(images.units.size(), 6u);
  EXPECT_EQ(images.shards, plan.shards);
}

}  // namespace
}  // namespace pixdoc
