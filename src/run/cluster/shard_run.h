// Converting one shard of a planned run (run_plan.h): the images of the
// shard's range, with the plan's settings and PDF paths, each finished
// image's record appended to the shard's record file once its PDF has its
// final name. A shard started again (a requeued cluster task, a rerun by
// hand) takes over every record whose source is unchanged and whose PDF is
// still there, and converts only the rest, so a shard killed mid-image
// loses and doubles nothing. A shard writes no log files: the merge does.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "src/run/cluster/run_plan.h"
#include "src/run/earlier_results.h"
#include "src/run/image_job.h"
#include "src/run/run_results.h"
#include "src/run/workers/worker_pool.h"

namespace pixdoc {

inline constexpr const char* kNoSuchShard = "没有这个分片!";

struct ShardOptions {
  // Images converted at once: 1 in this process, more in worker processes.
  int jobs = 1;
  // Empty: the deployed encoder and OCR helper (as RunOptions).
  std::string encoderPath;
  std::string ocrHelperPath;
  // Empty: ConvertImageToPdf; a converter given converts in this process.
  ImageConverter converter;
  WorkerCommand worker;
  // Called with each record as it is appended.
  std::function<void(const ImageRecord&)> onRecord;
};

struct ShardResult {
  // The images of the shard, and how those finished by this process or an
  // earlier one came out.
  ImageCounts counts;
  int resumedCount = 0;    // finished by an earlier process
  bool interrupted = false;          // os::IsTerminating ended it early
  bool ocrEnvironmentFailed = false; // a two-layer run whose OCR check failed: nothing done
  std::string ocrEnvironmentFailure;  // then what to tell the user (RunHelpers::OcrEnvironmentFailure)
  RedoneImages redone;  // recorded, but converted again
  std::string recordPath;
};

// shard: 0-based. Before any image: the OCR check of a two-layer plan, then
// the output folder's lock is joined or taken for the plan's run id
// (run_lock.h). Raises kNoSuchShard, a lock refusal, kJournalUnreadable or
// JournalRefusal (the record file belongs to another plan), or
// kJournalWriteFailed; a failed image is a record like any other.
[[nodiscard]] ShardResult RunShard(const RunPlan& plan, const std::string& runFolder, int shard,
                                   const ShardOptions& options);

}  // namespace pixdoc
