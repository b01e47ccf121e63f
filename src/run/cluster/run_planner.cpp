#include "src/run/cluster/run_planner.h"

#include <algorithm>
#include <cstdint>
#include <map>

#include "src/run/cluster/image_cost.h"
#include "src/run/run_images.h"
#include "src/run/run_output_path.h"
#include "src/run/run_output_plan.h"
#include "src/run/settings_record.h"
#include "src/util/error.h"
#include "src/util/paths.h"

namespace pixdoc {
namespace {

// A cut between two images that write one PDF would let the shards race
// for it; the later image must win, as in a run on one machine.
std::vector<bool> AllowedCuts(const std::vector<PlannedImage>& images) {
  std::vector<bool> allowed(images.size(), true);
  std::map<std::string, size_t> first;
  for (size_t i = 0; i < images.size(); ++i) {
    const auto [it, inserted] = first.emplace(images[i].outputPath, i);
    if (!inserted) {
      for (size_t cut = it->second + 1; cut <= i; ++cut) allowed[cut] = false;
    }
  }
  return allowed;
}

}  // namespace

RunPlan MakeRunPlan(const PlanRequest& request) {
  RunPlan plan;
  plan.runId = request.runId;
  plan.logFolder = request.logFolder;
  const std::string root = RunRootFolder(request.single, request.inputPath);
  const std::string masks = request.single ? std::string() : TrimBlanks(request.masks);

  const RunImages found = CollectRunImages({.single = request.single,
                                             .inputPath = request.inputPath,
                                             .outputFolder = request.outputFolder,
                                             .masks = masks,
                                             .excludedFolder = request.runFolder});
  if (!found.complete) throw Error("检索目录被中断");
  const StringList& files = found.files;
  plan.unreadableFolders = found.unreadable;

  const RunOutputPlan outputs = PlanRunOutputs(files, root, request.outputFolder);
  plan.warnings = outputs.warnings;
  std::vector<std::uint64_t> costs;
  for (const std::string& file : files) {
    PlannedImage image{.sourcePath = file,
                       .outputPath = OutputPdfPath(file, root, request.outputFolder),
                       .source = StampOf(file)};
    const int pages = request.settings.TwoLayer ? ImagePageCount(file) : 1;
    image.cost = EstimatedCost(image.source.size, pages, request.settings.TwoLayer);
    image.outputIsSource = outputs.pdfsOverSources.count(image.outputPath) != 0;
    costs.push_back(image.cost);
    plan.images.push_back(std::move(image));
  }
  plan.shards = BalanceShards(costs, request.shards, AllowedCuts(plan.images));
  plan.header = {.inputPath = request.inputPath,
                 .outputFolder = request.outputFolder,
                 .single = request.single,
                 .masks = masks,
                 .settings = FullSettingsText(request.settings),
                 .imageCount = static_cast<int>(files.size()),
                 .listDigest = ImageListDigest(files)};
  return plan;
}

}  // namespace pixdoc
