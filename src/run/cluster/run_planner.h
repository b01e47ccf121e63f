// Making the plan of a run spread over shards (run_plan.h): the images are
// collected as every run collects them (CollectRunImages, run_images.h: the
// same search, the same order), with the same PDF paths and warnings, then
// each gets its estimated cost and the list is cut into balanced shards.
// With one PDF per folder, every image's PDF is its folder's and a folder's
// images are never cut apart: a volume is one shard's work, however large
// (its PDF is made by one process, page by page), so a shard may then hold
// more than its share.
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

// The run folder of a plan: `given` (absolute, ending with "/") when not
// empty, else OUTPUT_FOLDER.pixdoc-run/ beside the output folder, so the
// output tree holds only PDFs; empty when there is no such place (the
// output folder is "/").
[[nodiscard]] std::string PlanRunFolder(const std::string& given, const std::string& outputFolder);

// Why a run folder cannot take a new plan.
enum class RunFolderRefusal {
  None,
  Inside,       // it lies inside the output folder, or holds it
  NotEmpty,     // an earlier plan, whose shards may still be converting
  NotCreated,   // it could not be made
};

// Checks the run folder for a new plan (it must lie outside the output
// folder and be empty or missing) and makes it.
[[nodiscard]] RunFolderRefusal PrepareRunFolder(const std::string& runFolder,
                                                const std::string& outputFolder);

// Makes the plan (MakeRunPlan), takes the output folder's lock for it and
// writes it into the prepared run folder. When any of that fails, what it
// had done is undone (the lock, the plan file, the run folder it made) and
// the failure raised.
[[nodiscard]] RunPlan PlanRun(const PlanRequest& request);

}  // namespace pixdoc
