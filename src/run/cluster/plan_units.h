// What a plan's shards convert and its merge files: the plan's images, or,
// with one PDF per folder, the volumes they make (run_volumes.h), numbered
// as a run on one machine numbers them. A plan keeps each volume's images
// in one shard; a shard's units are then the volumes of its images.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "src/run/cluster/run_plan.h"

namespace pixdoc {

struct PlanUnits {
  bool volumes = false;  // the units are folders (one PDF per folder)
  // Unit i + 1: the image (or the folder, without its closing "/") with
  // its PDF and whether that PDF would replace an image of the run.
  std::vector<PlannedImage> units;
  // With volumes: sources[i], the images of unit i + 1 in the run's order.
  std::vector<std::vector<std::string>> sources;
  std::vector<ShardRange> shards;  // shard K's units
  std::set<int> replacedLater;     // units whose PDF a later unit replaces
};

// Raises kPlanUnreadable + the plan's path (in `runFolder`) when a volume's
// images lie in two shards or have two PDFs (a plan edited afterwards).
[[nodiscard]] PlanUnits UnitsOf(const RunPlan& plan, const std::string& runFolder);

}  // namespace pixdoc
