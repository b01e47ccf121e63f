/*
 * Decides whether a record left by an earlier attempt of a run is reused or its image converted
 * again, opens a shard's record file either by continuing the one left behind or by starting a new
 * one, and gathers every shard's records for the merge. RefuseOtherRun guards continuation, so a
 * file from another plan is refused.
 */
#include "convert/earlier_results.h"

#include "util/disk.h"

namespace pixdoc {

void RefuseOtherRun(const JournalHeader& left, const JournalHeader& now, const std::string& path) {
  const std::vector<std::string> differences = JournalDifferences(left, now);
  if (differences.empty()) return;
  std::string message = kJournalMismatch;
  // Differences are joined by ";", so {"a","b"} gives kJournalMismatch + "a;b".
  for (size_t i = 0; i < differences.size(); ++i) message += (i == 0 ? "" : ";") + differences[i];
  throw JournalRefusal(JournalRefusal::Kind::Changed, message, path);
}

std::optional<ImageRecord> EarlierResults::TakeOver(int index, const std::string& sourcePath) {
  auto it = records_.find(index);
  if (it == records_.end()) return std::nullopt;
  // The record is erased before any check, so asking for an index a second time gives nothing.
  ImageRecord record = std::move(it->second);
  records_.erase(it);
  if (record.sourcePath != sourcePath) return std::nullopt;
  if (!(StampOf(sourcePath) == record.source)) {
    changed_.push_back(sourcePath);
    return std::nullopt;
  }
  // A failed record needs no PDF; any other needs its output still on disk.
  if (record.outcome != ImageOutcome::Failed && !EntryExists(record.outputPath)) {
    return std::nullopt;
  }
  ++taken_;
  return record;
}

ShardRecords OpenShardRecords(const std::string& path, const JournalHeader& header) {
  std::optional<JournalContents> left = ReadJournal(path);
  if (!left) return {std::make_unique<RunJournal>(path, header), EarlierResults()};
  RefuseOtherRun(left->header, header, path);
  return {std::make_unique<RunJournal>(path, *left), EarlierResults(std::move(left->records))};
}

std::map<int, ImageRecord> CollectShardRecords(const RunPlan& plan, const std::string& runFolder) {
  std::map<int, ImageRecord> records;
  for (size_t shard = 0; shard < plan.shards.size(); ++shard) {
    std::optional<JournalContents> contents =
        ReadJournal(ShardRecordPath(runFolder, static_cast<int>(shard)));
    // A file that is missing, unreadable or of another plan is skipped, not refused.
    if (!contents || !JournalDifferences(contents->header, plan.header).empty()) continue;
    for (auto& [index, record] : contents->records) {
      // Indexes are 1-based into plan.images.
      if (index < 1 || index > static_cast<int>(plan.images.size())) continue;
      if (record.sourcePath != plan.images[static_cast<size_t>(index - 1)].sourcePath) continue;
      // A later shard's record for the same index replaces an earlier one.
      records.insert_or_assign(index, std::move(record));
    }
  }
  return records;
}

}  // namespace pixdoc
