#include <filesystem>
#include <system_error>

#include "cli/cli_support.h"
#include "cli/cluster_commands.h"
#include "cli/interrupt_signals.h"
#include "src/run/cluster/run_planner.h"
#include "src/run/run_lock.h"
#include "src/util/error.h"
#include "src/util/log_text.h"

namespace pixdoc::cli {
namespace {

namespace fs = std::filesystem;

// The run folder: as given, or OUTPUT_FOLDER.pixdoc-run beside the output
// folder, so the output tree holds only PDFs. Empty when there is no such
// place (OUTPUT_FOLDER is "/").
std::string RunFolderOf(const CommandLine& command, const std::string& outputFolder) {
  if (!command.runFolder.empty()) return AsFolder(AbsolutePath(command.runFolder));
  std::string folder = outputFolder;
  while (!folder.empty() && folder.back() == '/') folder.pop_back();
  if (folder.empty()) return {};
  return folder + ".pixdoc-run/";
}

// A run folder is usable when it is empty or missing: a plan never replaces
// another plan whose shards may still be converting.
bool FolderEmpty(const std::string& folder) {
  std::error_code ec;
  return !fs::exists(folder, ec) || fs::is_empty(folder, ec);
}

}  // namespace

Outcome PlanCommand(const CommandLine& command, std::ostream& out, std::ostream& err) {
  RunRequest request;
  if (const auto refusal = CheckRequest(command, err, request)) return *refusal;
  // Shards convert images; a folder's PDF needs every image of the folder in
  // one shard, which plans do not yet keep together.
  if (command.settings.PdfPerFolder) {
    return Usage(err, "--pdf-per-folder cannot be planned for a cluster; convert on one machine");
  }
  const std::string runFolder = RunFolderOf(command, request.outputFolder);
  if (runFolder.empty()) return Usage(err, "OUTPUT_FOLDER / leaves no place for the run folder; give --run-folder");
  if (runFolder.starts_with(request.outputFolder) || request.outputFolder.starts_with(runFolder)) {
    return Usage(err, "the run folder must lie outside OUTPUT_FOLDER: " + runFolder);
  }
  if (!FolderEmpty(runFolder)) {
    err << "pixdoc-cli: the run folder is not empty (an earlier plan?): " << runFolder << "\n"
        << "pixdoc-cli: choose another with --run-folder, or remove it when its run is over\n";
    return Outcome::SomeFailed;
  }
  std::error_code ec;
  fs::create_directories(runFolder, ec);
  if (!fs::is_directory(runFolder, ec)) {
    err << "pixdoc-cli: the run folder cannot be created: " << runFolder << "\n";
    return Outcome::SomeFailed;
  }

  InterruptSignals signals;
  const std::string runId = CurrentRunId();
  bool locked = false;
  std::string identity;
  try {
    const RunPlan plan = MakeRunPlan({.single = request.single,
                                      .inputPath = request.input,
                                      .outputFolder = request.outputFolder,
                                      .masks = command.masks,
                                      .settings = command.settings,
                                      .logFolder = request.options.logFolder,
                                      .runFolder = runFolder,
                                      .runId = runId,
                                      .shards = command.shards});
    // The lock names the plan it holds the folder for.
    identity = PlanIdentity(plan);
    TakePlannedRunLock(request.outputFolder, runId, identity);
    locked = true;
    WriteRunPlan(runFolder, plan);
    for (const auto& [folder, reason] : plan.unreadableFolders) {
      out << "目录读取失败!" << EscapeLogText(folder + " " + reason) << "\n";
    }
    for (const std::string& warning : plan.warnings) out << EscapeLogText(warning) << "\n";
    if (!command.quiet) {
      for (size_t k = 0; k < plan.shards.size(); ++k) {
        const ShardRange& shard = plan.shards[k];
        out << "shard " << k << ": images " << shard.first << " to " << shard.last << " ("
            << shard.Size() << ")\n";
      }
    }
    out << "共" << plan.images.size() << "个图像\n"
        << "run folder: " << runFolder << "\n"
        << "shards: " << plan.shards.size() << "\n";
    return Outcome::AllQualified;
  } catch (const std::exception& error) {
    if (locked) (void)RemovePlannedRunLock(request.outputFolder, runId, identity);
    // The run folder was empty or missing: only what this plan put there goes.
    fs::remove(runFolder + kPlanFileName, ec);
    fs::remove(runFolder, ec);
    err << "pixdoc-cli: the plan failed: " << error.what() << "\n";
    return Outcome::SomeFailed;
  }
}

}  // namespace pixdoc::cli
