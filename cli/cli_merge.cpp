/*
 * Runs the merge step of a planned run. It reads the plan from the run folder and has MergeRun
 * gather the shards' records into the run's two logs. It then prints the log lines (or only the
 * summary with --quiet), the counts, the PDF folder and the log paths, and lists images still
 * without a record along with the shards to run again. Any exception from reading or merging is
 * reported and gives SomeFailed.
 */
#include <exception>
#include <set>
#include <string>

#include "cli/cli_support.h"
#include "cli/cluster_commands.h"
#include "cli/run_tally.h"
#include "platform/os/folder_slash.h"
#include "src/run/cluster/plan_units.h"
#include "src/run/cluster/run_merge.h"
#include "src/run/cluster/run_plan.h"
#include "src/util/log_text.h"

namespace pixdoc::cli {
namespace {

// The shard that holds image (or folder) `index`.
int ShardOf(const PlanUnits& units, int index) {
  // Shard ranges are inclusive at both ends; an index that no shard covers gives -1.
  for (size_t k = 0; k < units.shards.size(); ++k) {
    if (index >= units.shards[k].first && index <= units.shards[k].last) return static_cast<int>(k);
  }
  return -1;
}

void PrintMissing(std::ostream& out, const RunPlan& plan, const MergeResult& result,
                  const std::string& runFolder) {
  if (result.missing.empty()) return;
  const PlanUnits units = UnitsOf(plan, runFolder);
  std::set<int> shards;
  for (const int index : result.missing) {
    const int shard = ShardOf(units, index);
    shards.insert(shard);
    // Indexes are 1-based, so unit index-1 holds the source path that is printed.
    out << "pixdoc-cli: no record of " << (units.volumes ? "folder " : "image ") << index
        << " (shard " << shard << "): "
        << EscapeLogText(units.units[static_cast<size_t>(index - 1)].sourcePath) << "\n";
  }
  if (shards.empty()) return;
  std::string list;
  // Joins the shard numbers with commas, in ascending order because they come from a std::set. For
  // example, shards 5 and 2 give "2,5", the form sbatch --array takes.
  for (const int shard : shards) list += (list.empty() ? "" : ",") + std::to_string(shard);
  out << "pixdoc-cli: " << result.missing.size() << " images have no record; run shards " << list
      << " again (sbatch --array=" << list << " ..., or pixdoc-cli convert --plan "
      << EscapeLogText(runFolder) << " --shard K), then merge again\n"
      << "pixdoc-cli: the output folder stays held for this plan until a merge finds every "
         "image\n";
}

}  // namespace

Outcome MergeCommand(const CommandLine& command, std::ostream& out, std::ostream& err) {
  const std::string runFolder = os::WithTrailingSlash(AbsolutePath(command.planFolder));
  std::string logFolder;
  if (!command.logFolder.empty()) {
    logFolder = os::WithTrailingSlash(AbsolutePath(command.logFolder));
    if (!MakeLogFolder(logFolder, err)) return Outcome::SomeFailed;
  }
  try {
    const RunPlan plan = ReadRunPlan(runFolder);
    // The plan's log folder is created only when no --log-dir was given; logFolder then stays
    // empty when it is handed to MergeRun.
    if (logFolder.empty() && !plan.logFolder.empty() && !MakeLogFolder(plan.logFolder, err)) {
      return Outcome::SomeFailed;
    }
    const MergeResult result = MergeRun(plan, runFolder, logFolder);
    if (!command.quiet) {
      for (const std::string& line : result.qualifiedLines) out << line << "\n";
      for (const std::string& line : result.unqualifiedLines) out << "[不合格] " << line << "\n";
    } else {
      out << result.summary << "\n";
    }
    // Failures in writing the logs go into the tally as failedOtherwise, beside the image counts,
    // so they reach both CountsLine and OutcomeOf.
    const RunTally tally{.counts = result.counts,
                         .failedOtherwise = !result.logs.failures.empty()};
    out << CountsLine(tally) << "\n"
        << "PDF目录:" << EscapeLogText(plan.header.outputFolder) << "\n"
        << "合格日志:" << result.logs.qualifiedPath << "\n"
        << "不合格日志:" << result.logs.unqualifiedPath << "\n";
    for (const std::string& failure : result.logs.failures) err << failure << "\n";
    PrintMissing(out, plan, result, runFolder);
    return OutcomeOf(tally);
  } catch (const std::exception& error) {
    err << "pixdoc-cli: the merge failed: " << error.what() << "\n";
    return Outcome::SomeFailed;
  }
}

}  // namespace pixdoc::cli
