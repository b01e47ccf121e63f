/*
 * Runs the plan command: checks INPUT and OUTPUT_FOLDER, picks and prepares a run folder outside
 * the output, then asks the planner to split the images into shards and prints what it found. The
 * run folder is prepared before PlanRun is called, since PlanRun is handed it. Refusals before
 * that point are usage errors or failed outcomes, and any exception from planning becomes a failed
 * outcome. Unreadable folders and warnings are always printed; the per-shard ranges are printed
 * only without --quiet.
 */
#include "cli/cli_support.h"
#include "cli/cluster_commands.h"
#include "cli/interrupt_signals.h"
#include "platform/os/folder_slash.h"
#include "src/run/cluster/run_planner.h"
#include "src/run/run_lock.h"
#include "src/util/log_text.h"

namespace pixdoc::cli {

Outcome PlanCommand(const CommandLine& command, std::ostream& out, std::ostream& err) {
  RunRequest request;
  if (const auto refusal = CheckRequest(command, err, request)) return *refusal;
  // An empty --run-folder lets PlanRunFolder choose from the output folder; a given one is made
  // absolute with a trailing slash first, so the folder passed on and printed is absolute.
  const std::string runFolder = PlanRunFolder(
      command.runFolder.empty() ? std::string() : os::WithTrailingSlash(AbsolutePath(command.runFolder)),
      request.outputFolder);
  // An empty result means no run folder could be derived from OUTPUT_FOLDER, as the message says
  // for an output at the root, so the user must name one.
  if (runFolder.empty()) return Usage(err, "OUTPUT_FOLDER / leaves no place for the run folder; give --run-folder");
  // Each refusal returns before signals are caught or anything is planned: Inside is a usage
  // error, while NotEmpty and NotCreated are failed runs, so a folder that already holds something
  // is not planned into.
  switch (PrepareRunFolder(runFolder, request.outputFolder)) {
    case RunFolderRefusal::None: break;
    case RunFolderRefusal::Inside:
      return Usage(err, "the run folder must lie outside OUTPUT_FOLDER: " + runFolder);
    case RunFolderRefusal::NotEmpty:
      err << "pixdoc-cli: the run folder is not empty (an earlier plan?): " << runFolder << "\n"
          << "pixdoc-cli: choose another with --run-folder, or remove it when its run is over\n";
      return Outcome::SomeFailed;
    case RunFolderRefusal::NotCreated:
      err << "pixdoc-cli: the run folder cannot be created: " << runFolder << "\n";
      return Outcome::SomeFailed;
  }

  // Installed before planning starts and kept until the function returns, on success or on an
  // exception.
  InterruptSignals signals;
  try {
    const RunPlan plan = PlanRun({.single = request.single,
                                  .inputPath = request.input,
                                  .outputFolder = request.outputFolder,
                                  .masks = command.masks,
                                  .settings = command.settings,
                                  .logFolder = request.options.logFolder,
                                  .runFolder = runFolder,
                                  .runId = CurrentRunId(),
                                  .shards = command.shards});
    // Folders the planner could not read are reported and do not stop the plan; each line goes
    // through EscapeLogText before printing.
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
    // The totals go to out even with --quiet, and reaching here counts as all qualified since the
    // plan converts nothing.
    out << "共" << plan.images.size() << "个图像\n"
        << "run folder: " << runFolder << "\n"
        << "shards: " << plan.shards.size() << "\n";
    return Outcome::AllQualified;
  } catch (const std::exception& error) {
    err << "pixdoc-cli: the plan failed: " << error.what() << "\n";
    return Outcome::SomeFailed;
  }
}

}  // namespace pixdoc::cli
