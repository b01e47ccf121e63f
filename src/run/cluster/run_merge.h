// The end of a run spread over shards: the two logs of the whole run, in
// the plan's order, from the shards' record files, as a run on one machine
// would have written them (apart from time stamps), and the same summary.
// An image without a record (its shard never ran, or was killed for good)
// is logged as a failed image with kNoRecord and counted as an error.
#pragma once

#include <string>
#include <vector>

#include "src/run/cluster/run_plan.h"
#include "src/run/run_results.h"

namespace pixdoc {

// Followed by the image, " 大小:" and its size, as a failed image's line.
inline constexpr const char* kNoRecord = "没有转换记录!";

struct MergeResult {
  // The plan's units (images, or folders with one PDF per folder), every one
  // done: a unit without record counts as failed.
  ImageCounts counts;
  std::vector<int> missing;  // indexes (1-based) of units without record
  std::string summary;       // "处理完毕!" + the suffix, as in the qualified log
  std::vector<std::string> qualifiedLines;
  std::vector<std::string> unqualifiedLines;
  SavedLogs logs;  // as RunResult's
  bool lockRemoved = false;  // the plan's lock of the output folder was removed
};

// logFolder: where the logs go (ending with "/"); empty: the plan's, else
// the default of a run (DefaultRunLogFolder). Removes the output folder's
// lock when it is the plan's and every image has its record; while images
// are missing it stays, so the shards run again still find their folder. Raises kJournalUnreadable + path when a
// shard's record file cannot be read.
[[nodiscard]] MergeResult MergeRun(const RunPlan& plan, const std::string& runFolder,
                                   const std::string& logFolder);

}  // namespace pixdoc
