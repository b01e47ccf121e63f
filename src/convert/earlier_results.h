// Results an earlier attempt of a run left behind: the records of an
// interrupted run's journal, of a shard's record file from an attempt that
// was killed or requeued, and of every shard's record file for the merge.
// Whether such a record is taken over or its image converted again is
// decided here, and only here.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "convert/image_record.h"
#include "convert/run_journal.h"
#include "convert/run_plan.h"

namespace pixdoc {

// Raises JournalRefusal (Changed): kJournalMismatch and each difference
// between the run that wrote `path` (header `left`) and this one (`now`),
// when they are not the same run.
void RefuseOtherRun(const JournalHeader& left, const JournalHeader& now, const std::string& path);

// The records left by an earlier attempt of the same run, taken over image
// by image.
class EarlierResults {
 public:
  EarlierResults() = default;
  explicit EarlierResults(std::map<int, ImageRecord> records) : records_(std::move(records)) {}

  // The earlier record of image `index`, whose source is `sourcePath`, when
  // it still holds: the same source, unchanged since (else it is named in
  // ChangedSources), and its PDF still there. Nothing otherwise: the image is
  // converted again. Each image is asked for once.
  [[nodiscard]] std::optional<ImageRecord> TakeOver(int index, const std::string& sourcePath);

  // Records taken over so far.
  [[nodiscard]] int TakenCount() const { return taken_; }
  // Sources that changed after their record was written.
  [[nodiscard]] const std::vector<std::string>& ChangedSources() const { return changed_; }

 private:
  std::map<int, ImageRecord> records_;  // not yet asked for
  int taken_ = 0;
  std::vector<std::string> changed_;
};

// A shard's record file with what an earlier attempt of it left.
struct ShardRecords {
  std::unique_ptr<RunJournal> file;
  EarlierResults earlier;
};

// The record file at `path` of a shard of the plan with `header`: continued
// when an earlier attempt left one (raises JournalRefusal when that belongs
// to another plan), else a new one.
[[nodiscard]] ShardRecords OpenShardRecords(const std::string& path, const JournalHeader& header);

// Every shard's records for the merge, by image index, the last of each
// image winning; records that do not speak of the plan's image at their
// index, and files of another plan, are not the plan's.
[[nodiscard]] std::map<int, ImageRecord> CollectShardRecords(const RunPlan& plan,
                                                             const std::string& runFolder);

}  // namespace pixdoc
