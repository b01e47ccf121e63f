/*
 * Builds a sharded run's plan and prepares the place it is kept. MakeRunPlan collects the images,
 * gives each its PDF path through PlanOutputs, a source stamp and an estimated cost, then hands
 * the costs and the cuts allowed by AllowedCuts to BalanceShards. PlanRunFolder and
 * PrepareRunFolder choose and check the run folder. Then PlanRun makes the plan, locks the output
 * folder under the plan's identity and writes the plan, undoing the lock and the files when any
 * step throws.
 */
#include "src/run/cluster/run_planner.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <system_error>

#include "platform/os/folder_slash.h"
#include "src/run/cluster/image_cost.h"
#include "src/run/run_images.h"
#include "src/run/run_lock.h"
#include "src/run/run_output_path.h"
#include "src/run/run_output_plan.h"
#include "src/run/run_volumes.h"
#include "src/run/settings_record.h"
#include "src/util/error.h"
#include "src/util/paths.h"

namespace pixdoc {
namespace {

namespace fs = std::filesystem;

// A cut between two images that write one PDF would let the shards race
// for it; the later image must win, as in a run on one machine. With one
// PDF per folder this keeps each folder's images in one shard.
std::vector<bool> AllowedCuts(const std::vector<PlannedImage>& images) {
  std::vector<bool> allowed(images.size(), true);
  std::map<std::string, size_t> first;
  for (size_t i = 0; i < images.size(); ++i) {
    const auto [it, inserted] = first.emplace(images[i].outputPath, i);
    if (!inserted) {
      // Images of one PDF must stay together, so every position from just after the PDF's first
      // image through its current one is marked as no cut. For PDF paths A, B, A this yields
      // {true, false, false}, keeping all three together.
      for (size_t cut = it->second + 1; cut <= i; ++cut) allowed[cut] = false;
    }
  }
  return allowed;
}

// The PDF of each image: its own, or, with one PDF per folder, its folder's.
RunOutputPlan PlanOutputs(const StringList& files, const std::string& root,
                          const PlanRequest& request, StringList& pdfs) {
  if (request.single || !request.settings.PdfPerFolder) {
    for (const std::string& file : files) {
      pdfs.push_back(OutputPdfPath(file, root, request.outputFolder));
    }
    return PlanRunOutputs(files, root, request.outputFolder);
  }
  const RunVolumes volumes = GroupIntoVolumes(files);
  std::map<std::string, std::string> pdfOf;  // image, its volume's PDF
  for (size_t v = 0; v < volumes.folders.size(); ++v) {
    const std::string pdf = VolumePdfPath(volumes.folders[v], root, request.outputFolder);
    for (const std::string& file : volumes.sources[v]) pdfOf[file] = pdf;
  }
  // Relies on every file being in some volume; operator[] would otherwise give an empty PDF path.
  for (const std::string& file : files) pdfs.push_back(pdfOf[file]);
  return PlanVolumeOutputs(volumes, root, request.outputFolder);
}

}  // namespace

RunPlan MakeRunPlan(const PlanRequest& request) {
  RunPlan plan;
  plan.runId = request.runId;
  plan.logFolder = request.logFolder;
  const std::string root = RunRootFolder(request.single, request.inputPath);
  // Masks apply only to folder runs; they are trimmed here so the header records the same text
  // that was searched with.
  const std::string masks = request.single ? std::string() : TrimBlanks(request.masks);

  const RunImages found = CollectRunImages({.single = request.single,
                                             .inputPath = request.inputPath,
                                             .outputFolder = request.outputFolder,
                                             .masks = masks,
                                             .excludedFolder = request.runFolder});
  if (!found.complete) throw Error("检索目录被中断");
  const StringList& files = found.files;
  plan.unreadableFolders = found.unreadable;

  StringList pdfs;
  const RunOutputPlan outputs = PlanOutputs(files, root, request, pdfs);
  plan.warnings = outputs.warnings;
  std::vector<std::uint64_t> costs;
  for (size_t i = 0; i < files.size(); ++i) {
    const std::string& file = files[i];
    PlannedImage image{.sourcePath = file, .outputPath = pdfs[i], .source = StampOf(file)};
    // Pages matter to the cost only with a text layer, so image headers are read only then. For
    // example, 400000 bytes and two pages with a text layer give 20000 + 100000 * 3 + 2 * 1500000
    // = 3320000 microseconds.
    const int pages = request.settings.TwoLayer ? ImagePageCount(file) : 1;
    image.cost = EstimatedCost(image.source.size, pages, request.settings.TwoLayer);
    image.outputIsSource = outputs.pdfsOverSources.count(image.outputPath) != 0;
    costs.push_back(image.cost);
    plan.images.push_back(std::move(image));
  }
  // BalanceShards gets the costs in image order with the allowed cuts; the header is built only
  // afterwards, from the same file list.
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

std::string PlanRunFolder(const std::string& given, const std::string& outputFolder) {
  if (!given.empty()) return given;
  const std::string folder = os::WithoutTrailingSlashes(outputFolder);
  // "/data/out/" gives "/data/out.pixdoc-run/"; the root, reduced to nothing or "/", has no
  // sibling to hold a run folder.
  if (folder.empty() || folder == "/") return {};
  return folder + ".pixdoc-run/";
}

RunFolderRefusal PrepareRunFolder(const std::string& runFolder, const std::string& outputFolder) {
  // This is a plain string-prefix test in both directions. The default "/data/out.pixdoc-run/"
  // passes against "/data/out/" because the output folder's trailing slash does not match the dot.
  if (runFolder.starts_with(outputFolder) || outputFolder.starts_with(runFolder)) {
    return RunFolderRefusal::Inside;
  }
  // A plan never replaces another plan whose shards may still be converting.
  std::error_code ec;
  // Errors from exists or is_empty land in ec and read as false, so an unreadable folder goes on
  // to creation and the is_directory check.
  if (fs::exists(runFolder, ec) && !fs::is_empty(runFolder, ec)) return RunFolderRefusal::NotEmpty;
  fs::create_directories(runFolder, ec);
  if (!fs::is_directory(runFolder, ec)) return RunFolderRefusal::NotCreated;
  return RunFolderRefusal::None;
}

RunPlan PlanRun(const PlanRequest& request) {
  bool locked = false;
  std::string identity;
  try {
    RunPlan plan = MakeRunPlan(request);
    // The lock names the plan it holds the folder for.
    identity = PlanIdentity(plan);
    // The lock is taken before the plan file is written, so no shard can find a plan whose output
    // folder was not yet held for it.
    TakePlannedRunLock(request.outputFolder, request.runId, identity);
    locked = true;
    WriteRunPlan(request.runFolder, plan);
    return plan;
  } catch (...) {
    // The lock is released under the same identity it was taken with, and only when this call took
    // it.
    if (locked) (void)RemovePlannedRunLock(request.outputFolder, request.runId, identity);
    // The run folder was empty or missing: only what this plan put there goes.
    std::error_code ec;
    fs::remove(request.runFolder + kPlanFileName, ec);
    fs::remove(request.runFolder, ec);
    throw;
  }
}

}  // namespace pixdoc
