/*
 * Turns a plan's images into the units a run converts and merges: the images themselves, or, with
 * one PDF per folder outside a single-image run, the folders that GroupIntoVolumes makes of them.
 * For folders, each image's shard comes from ShardOfEachImage, and every image of a folder must
 * share that shard and one PDF path before the folder becomes a unit. UnitRanges then renumbers
 * the shard ranges over those units. ReplacedLater is taken over the units' PDF paths.
 */
#include "src/run/cluster/plan_units.h"

#include <map>
#include <optional>
#include <set>
#include <utility>

#include "src/run/run_volumes.h"
#include "src/run/settings_record.h"
#include "src/util/error.h"

namespace pixdoc {

namespace {

// The shard (0-based) of each image of the plan.
std::vector<int> ShardOfEachImage(const RunPlan& plan) {
  // Every image starts at -1 and keeps it only when no shard range covers it; shard ranges are
  // 1-based image indexes, hence the index - 1.
  std::vector<int> shardOfImage(plan.images.size(), -1);
  for (size_t k = 0; k < plan.shards.size(); ++k) {
    for (int index = plan.shards[k].first; index <= plan.shards[k].last; ++index) {
      shardOfImage[static_cast<size_t>(index - 1)] = static_cast<int>(k);
    }
  }
  return shardOfImage;
}

// The shards' ranges of units numbered by their first image: they fall into
// the shards in order. Raises when the units do not fill the shards.
std::vector<ShardRange> UnitRanges(const std::vector<int>& shardOfUnit, size_t shardCount,
                                   const std::string& runFolder) {
  std::vector<ShardRange> ranges;
  int next = 1;
  for (size_t k = 0; k < shardCount; ++k) {
    // Each shard's range starts where the last one ended and grows while the following units
    // belong to this shard, so an empty shard gets last = first - 1. With units in shards {0,0,2}
    // and three shards this gives {1,2}, {3,2} and {3,3}. With {1,0}, shard 0 stops at once, shard
    // 1 takes only unit 1 and next ends at 2, not 3, so it raises.
    ShardRange range{next, next - 1};
    while (static_cast<size_t>(range.last) < shardOfUnit.size() &&
           shardOfUnit[static_cast<size_t>(range.last)] == static_cast<int>(k)) {
      ++range.last;
    }
    ranges.push_back(range);
    next = range.last + 1;
  }
  if (static_cast<size_t>(next - 1) != shardOfUnit.size()) {
    throw Error(kPlanUnreadable + runFolder + kPlanFileName + " 分片不完整");
  }
  return ranges;
}

}  // namespace

PlanUnits UnitsOf(const RunPlan& plan, const std::string& runFolder) {
  PlanUnits result;
  const std::optional<ConversionSettings> settings = ParseSettingsText(plan.header.settings);
  // The settings text that fails to parse counts as no folder PDFs, so the plan's images and
  // shards are used as they stand.
  result.volumes = settings && settings->PdfPerFolder && !plan.header.single;
  if (!result.volumes) {
    result.units = plan.images;
    result.shards = plan.shards;
    result.replacedLater = ImagesReplacedLater(plan);
    return result;
  }
  std::vector<std::string> files;
  for (const PlannedImage& image : plan.images) files.push_back(image.sourcePath);
  RunVolumes volumes = GroupIntoVolumes(files);
  // The shard of each volume: all its images' one.
  const std::vector<int> shardOfImage = ShardOfEachImage(plan);
  std::map<std::string, size_t> imageIndex;
  for (size_t i = 0; i < files.size(); ++i) imageIndex.emplace(files[i], i);
  std::vector<int> shardOfUnit;
  for (size_t v = 0; v < volumes.folders.size(); ++v) {
    // The first occurrence of a path in the file list is the one indexed, since emplace keeps the
    // earlier entry; a volume's shard and PDF are those of its first image.
    const size_t first = imageIndex.at(volumes.sources[v].front());
    const int shard = shardOfImage[first];
    for (const std::string& source : volumes.sources[v]) {
      const size_t i = imageIndex.at(source);
      if (shardOfImage[i] != shard || plan.images[i].outputPath != plan.images[first].outputPath) {
        throw Error(kPlanUnreadable + runFolder + kPlanFileName + " 一个文件夹的图像分在两个分片中:" +
                    volumes.folders[v]);
      }
    }
    // A folder unit has no stamp or cost of its own; only its path, PDF and whether that PDF names
    // a source are carried over.
    result.units.push_back({.sourcePath = volumes.folders[v],
                            .outputPath = plan.images[first].outputPath,
                            .source = {},
                            .cost = 0,
                            .outputIsSource = plan.images[first].outputIsSource});
    shardOfUnit.push_back(shard);
  }
  result.sources = std::move(volumes.sources);
  result.shards = UnitRanges(shardOfUnit, plan.shards.size(), runFolder);
  result.replacedLater = ReplacedLater(result.units);
  return result;
}

}  // namespace pixdoc
