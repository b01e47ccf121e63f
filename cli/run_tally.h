// The closing counts line a command prints ("图像:9 合格:5 不合格:3 错误:1")
// and the exit status it ends with, the same for a run, a shard and a merge.
#pragma once

#include <string>

#include "cli/outcome.h"

namespace pixdoc::cli {

struct RunTally {
  int images = 0;
  int qualified = 0;
  int unqualified = 0;
  int errors = 0;  // failed images, unreadable folders, images without record
  // " 未处理:" + unprocessed ends the line when shown.
  bool showUnprocessed = false;
  int unprocessed = 0;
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
