// The closing counts line a command prints ("图像:9 合格:5 不合格:3 错误:1")
// and the exit status it ends with, the same for a run, a shard and a merge.
#pragma once

#include <string>

#include "cli/outcome.h"
#include "src/run/run_results.h"

namespace pixdoc::cli {

struct RunTally {
  // Errors are failed images (a merge's images without record among them)
  // and unreadable folders.
  ImageCounts counts;
  // " 未处理:" + the images not done ends the line.
  bool showUnprocessed = false;
  // A signal ended the command early: SIGINT or SIGTERM decides the status.
  bool interrupted = false;
  // The command failed besides its images: a log not saved, the OCR check.
  bool failedOtherwise = false;
};

[[nodiscard]] std::string CountsLine(const RunTally& tally);

// Interrupted or Terminated; else SomeFailed, SomeUnqualified or
// AllQualified.
[[nodiscard]] Outcome OutcomeOf(const RunTally& tally);

}  // namespace pixdoc::cli
