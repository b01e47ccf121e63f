/*
 * Opens a shard's record file for an attempt and gathers every shard's records for the merge.
 * OpenShardRecords continues a left journal only after RefuseOtherRun accepts its header, and
 * hands its records to EarlierResults; otherwise it starts a new journal with no earlier results.
 * CollectShardRecords reads each shard's file, skips missing ones and those whose header differs
 * from the plan's, and keeps a record only when it lies in that shard's range, matches the planned
 * unit, rebuilds and its PDF holds.
 */
#include "src/run/cluster/shard_records.h"

#include <optional>
#include <utility>

namespace pixdoc {

ShardRecords OpenShardRecords(const std::string& path, const JournalHeader& header) {
  std::optional<JournalContents> left = ReadJournal(path);
  if (!left) return {std::make_unique<RunJournal>(path, header), EarlierResults()};
  RefuseOtherRun(left->header, header, path);
  return {std::make_unique<RunJournal>(path, *left), EarlierResults(std::move(left->records))};
}

std::map<int, ImageRecord> CollectShardRecords(const RunPlan& plan, const PlanUnits& units,
                                               const std::string& runFolder) {
  std::map<int, ImageRecord> records;
  for (size_t shard = 0; shard < units.shards.size(); ++shard) {
    std::optional<JournalContents> contents =
        ReadJournal(ShardRecordPath(runFolder, static_cast<int>(shard)));
    if (!contents || !JournalDifferences(contents->header, plan.header).empty()) continue;
    const ShardRange& range = units.shards[shard];
    for (auto& [index, record] : contents->records) {
      // For example, range 5..8 in a plan of 6 units keeps only indices 5 and 6.
      if (index < range.first || index > range.last ||
          index > static_cast<int>(units.units.size())) {
        continue;
      }
      const PlannedImage& unit = units.units[static_cast<size_t>(index - 1)];
      if (record.sourcePath != unit.sourcePath) continue;
      if (!StampsTheImages(record, units.volumes ? units.sources[static_cast<size_t>(index - 1)]
                                                 : std::vector<std::string>())) {
        continue;
      }
      std::optional<ImageRecord> rebuilt = RebuiltRecord(record);
      if (!rebuilt ||
          !RecordedPdfHolds(*rebuilt, unit.outputPath, units.replacedLater.count(index) != 0)) {
        continue;
      }
      // Within one file, a later record of the same index replaces the earlier one.
      records.insert_or_assign(index, std::move(*rebuilt));
    }
  }
  return records;
}

std::map<int, ImageRecord> CollectShardRecords(const RunPlan& plan,
                                               const std::string& runFolder) {
  return CollectShardRecords(plan, UnitsOf(plan, runFolder), runFolder);
}

}  // namespace pixdoc
