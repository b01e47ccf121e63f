// The plan of a run spread over several processes or machines: the run's
// numbered image list, fixed once, and the shards it is split into. Every
// shard converts its own range with the plan's settings and appends its
// records to its own record file in the run folder; the merge writes the
// logs of the whole run from the plan and those files.
//
// The plan names the program that made it (version and build,
// program_build.h). The run folder holds "plan" (written whole, replaced
// only complete) and
// one record file per shard, "shard-K.records" (K 0-based), in the form of
// the run journal (run_journal.h) with the plan's journal header.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "src/run/cluster/shard_ranges.h"
#include "src/run/image_record.h"
#include "src/run/run_journal.h"

namespace pixdoc {

inline constexpr const char* kPlanFileName = "plan";

// Messages, each followed by the path concerned (and the reason).
inline constexpr const char* kPlanUnreadable = "转换计划无法读取!";
inline constexpr const char* kPlanWriteFailed = "转换计划写入失败!";
// A plan of another build whose settings do not prove the same effective
// settings (OtherBuildReason): followed by the path and the reason.
inline constexpr const char* kPlanOtherBuild = "转换计划不能由本程序执行!";

struct PlannedImage {
  std::string sourcePath;
  std::string outputPath;  // its PDF
  SourceStamp source;      // as found when the plan was made
  std::uint64_t cost = 0;  // EstimatedCost (image_cost.h)
  bool outputIsSource = false;  // the PDF path names an image of the run
};

struct RunPlan {
  std::string runId;     // the run id its shards share for the output lock
  JournalHeader header;  // input, output folder, kind, masks, settings, the list
  std::string logFolder; // where the merge saves the logs; empty: the default
  // Folders of the tree the search could not read, with the reason.
  std::vector<std::pair<std::string, std::string>> unreadableFolders;
  // The run's warnings for the qualified log, before the first image.
  std::vector<std::string> warnings;
  std::vector<PlannedImage> images;  // image i + 1 of the run
  std::vector<ShardRange> shards;    // shard K is shards[K]
};

// The units (1-based: images, or folders with one PDF per folder) whose PDF
// a later unit writes again.
[[nodiscard]] std::set<int> ReplacedLater(const std::vector<PlannedImage>& units);
// ReplacedLater of the plan's images.
[[nodiscard]] std::set<int> ImagesReplacedLater(const RunPlan& plan);

// The record file of shard `shard` (0-based) in the run folder (ending
// with "/").
[[nodiscard]] std::string ShardRecordPath(const std::string& runFolder, int shard);

// The plan's identity: the SHA-256 (hex) of the plan as it is written. The
// output folder's planned lock names it, so a shard of a plan changed after
// it was made finds no folder held for it.
[[nodiscard]] std::string PlanIdentity(const RunPlan& plan);

// Writes the plan into the run folder (ending with "/"); raises
// kPlanWriteFailed + path + the reason.
void WriteRunPlan(const std::string& runFolder, const RunPlan& plan);

// The plan in the run folder; raises kPlanUnreadable + path + the reason
// when it is missing, cannot be read or is not whole.
[[nodiscard]] RunPlan ReadRunPlan(const std::string& runFolder);

}  // namespace pixdoc
