// Making the plan of a run spread over shards (run_plan.h): the images are
// collected as every run collects them (CollectRunImages, run_images.h: the
// same search, the same order), with the same PDF paths and warnings, then
// each gets its estimated cost and the list is cut into balanced shards.
#pragma once

#include <string>

#include "src/run/cluster/run_plan.h"
#include "src/settings/conversion_settings.h"

namespace pixdoc {

struct PlanRequest {
  bool single = false;
  std::string inputPath;     // the image, or the folder ending with "/"
  std::string outputFolder;  // ending with "/"
  std::string masks;         // the mask list of a folder run
  ConversionSettings settings;
  std::string logFolder;     // where the merge saves the logs; empty: the default
  std::string runFolder;     // ending with "/"; nothing below it is an image of the run
  std::string runId;
  int shards = 1;
};

// Raises pixdoc::Error when the search is interrupted (os::IsTerminating).
[[nodiscard]] RunPlan MakeRunPlan(const PlanRequest& request);

}  // namespace pixdoc
