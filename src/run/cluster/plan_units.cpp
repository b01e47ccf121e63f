#include "src/run/cluster/plan_units.h"

#include <map>
#include <optional>
#include <utility>

#include "src/run/run_volumes.h"
#include "src/run/settings_record.h"
#include "src/util/error.h"

namespace pixdoc {

PlanUnits UnitsOf(const RunPlan& plan, const std::string& runFolder) {
  PlanUnits result;
  const std::optional<ConversionSettings> settings = ParseSettingsText(plan.header.settings);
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
  // The shard of each image, then of each volume: all its images' one.
  std::vector<int> shardOfImage(plan.images.size(), -1);
  for (size_t k = 0; k < plan.shards.size(); ++k) {
    for (int index = plan.shards[k].first; index <= plan.shards[k].last; ++index) {
      shardOfImage[static_cast<size_t>(index - 1)] = static_cast<int>(k);
    }
  }
  std::map<std::string, size_t> imageIndex;
  for (size_t i = 0; i < files.size(); ++i) imageIndex.emplace(files[i], i);
  std::vector<int> shardOfUnit;
  for (size_t v = 0; v < volumes.folders.size(); ++v) {
    const size_t first = imageIndex.at(volumes.sources[v].front());
    const int shard = shardOfImage[first];
    for (const std::string& source : volumes.sources[v]) {
      const size_t i = imageIndex.at(source);
      if (shardOfImage[i] != shard || plan.images[i].outputPath != plan.images[first].outputPath) {
        throw Error(kPlanUnreadable + runFolder + kPlanFileName + " 一个文件夹的图像分在两个分片中:" +
                    volumes.folders[v]);
      }
    }
    result.units.push_back({.sourcePath = volumes.folders[v],
                            .outputPath = plan.images[first].outputPath,
                            .source = {},
                            .cost = 0,
                            .outputIsSource = plan.images[first].outputIsSource});
    shardOfUnit.push_back(shard);
  }
  result.sources = std::move(volumes.sources);
  // Units numbered by their first image fall into the shards in order.
  int next = 1;
  for (size_t k = 0; k < plan.shards.size(); ++k) {
    ShardRange range{next, next - 1};
    while (static_cast<size_t>(range.last) < shardOfUnit.size() &&
           shardOfUnit[static_cast<size_t>(range.last)] == static_cast<int>(k)) {
      ++range.last;
    }
    result.shards.push_back(range);
    next = range.last + 1;
  }
  if (static_cast<size_t>(next - 1) != result.units.size()) {
    throw Error(kPlanUnreadable + runFolder + kPlanFileName + " 分片不完整");
  }
  std::map<std::string, int> lastUnitOf;
  for (size_t u = 0; u < result.units.size(); ++u) {
    const auto [entry, first] =
        lastUnitOf.try_emplace(result.units[u].outputPath, static_cast<int>(u) + 1);
    if (!first) result.replacedLater.insert(std::exchange(entry->second, static_cast<int>(u) + 1));
  }
  return result;
}

}  // namespace pixdoc
