#include "src/run/cluster/run_merge.h"

#include <map>

#include "src/run/cluster/plan_units.h"
#include "src/run/cluster/shard_records.h"
#include "src/run/earlier_results.h"
#include "src/run/image_job.h"
#include "src/run/run_engine.h"
#include "src/run/run_lock.h"
#include "src/run/run_results.h"
#include "src/run/run_summary.h"

namespace pixdoc {

MergeResult MergeRun(const RunPlan& plan, const std::string& runFolder,
                     const std::string& logFolder) {
  MergeResult result;
  LogLinesInMemory logs;
  RunResults results(logs);
  const JournalHeader& header = plan.header;
  results.WriteHeader(header.single, header.inputPath, header.outputFolder,
                      plan.unreadableFolders);
  // The run's units: its images, or its folders with one PDF per folder.
  const PlanUnits units = UnitsOf(plan, runFolder);
  const int unitCount = static_cast<int>(units.units.size());
  results.WriteImageCount(unitCount);
  if (unitCount > 0) {
    results.WriteWarnings(plan.warnings);
    const std::map<int, ImageRecord> records = CollectShardRecords(plan, units, runFolder);
    for (int index = 1; index <= unitCount; ++index) {
      const auto it = records.find(index);
      if (it != records.end()) {
        results.Add(it->second);
        continue;
      }
      // An image without a record: its shard never ran, or was killed for good.
      result.missing.push_back(index);
      const PlannedImage& image = units.units[static_cast<size_t>(index - 1)];
      results.Add(FailedImageRecord(
          {.index = index, .sourcePath = image.sourcePath, .outputPath = image.outputPath},
          kNoRecord));
    }
  }
  result.counts = results.Counts();
  result.summary = kRunFinished + results.SummarySuffix();
  result.logs = results.Close(result.summary, !logFolder.empty() ? logFolder : plan.logFolder);
  result.qualifiedLines = logs.Lines(RunLog::Qualified);
  result.unqualifiedLines = logs.Lines(RunLog::Unqualified);
  // Shards still to run write only into a folder held for their plan: the
  // lock and the staged pages go once every image has its record.
  if (result.missing.empty()) {
    RemovePagesFolder(header.outputFolder);
    result.lockRemoved =
        RemovePlannedRunLock(header.outputFolder, plan.runId, PlanIdentity(plan));
  }
  return result;
}

}  // namespace pixdoc
