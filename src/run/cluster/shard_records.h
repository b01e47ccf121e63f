// The records of a planned run: each shard's record file, continued by a
// later attempt of the shard, and every shard's records for the merge.
// Whether a record is taken over is decided by EarlierResults
// (earlier_results.h), as for a run's journal.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "src/run/cluster/plan_units.h"
#include "src/run/cluster/run_plan.h"
#include "src/run/earlier_results.h"
#include "src/run/image_record.h"
#include "src/run/run_journal.h"

namespace pixdoc {

// A shard's record file with what an earlier attempt of it left.
struct ShardRecords {
  std::unique_ptr<RunJournal> file;
  EarlierResults earlier;
};

// The record file at `path` of a shard of the plan with `header`: continued
// when an earlier attempt left one (raises JournalRefusal when that belongs
// to another plan), else a new one.
[[nodiscard]] ShardRecords OpenShardRecords(const std::string& path, const JournalHeader& header);

// Every shard's records for the merge, by unit (PlanUnits: an image, or a
// folder with one PDF per folder), the last of each unit winning, with their
// lines rebuilt (RebuiltRecord); records that do not speak of the plan's
// unit at their index, of a unit of another shard's range, or of a PDF that
// is not there as recorded (RecordedPdfHolds), records that do not agree
// with themselves, and files of another plan, are not the plan's.
[[nodiscard]] std::map<int, ImageRecord> CollectShardRecords(const RunPlan& plan,
                                                             const PlanUnits& units,
                                                             const std::string& runFolder);
// The same with the plan's own units (UnitsOf).
[[nodiscard]] std::map<int, ImageRecord> CollectShardRecords(const RunPlan& plan,
                                                             const std::string& runFolder);

}  // namespace pixdoc
