/*
 * Turns a RunTally into the closing counts line and into the Outcome that main maps to an exit
 * status. A signal outranks any failure, and a failure outranks unqualified images.
 */
#include "cli/run_tally.h"

#include <csignal>

#include "cli/interrupt_signals.h"

namespace pixdoc::cli {

std::string CountsLine(const RunTally& tally) {
  const ImageCounts& counts = tally.counts;
  std::string line = "图像:" + std::to_string(counts.images) + " 合格:" +
                     std::to_string(counts.qualified) + " 不合格:" +
                     std::to_string(counts.unqualified) + " 错误:" +
                     std::to_string(counts.Errors());
  // With 9 images and 6 done, this appends " 未处理:3".
  if (tally.showUnprocessed) line += " 未处理:" + std::to_string(counts.images - counts.done);
  return line;
}

Outcome OutcomeOf(const RunTally& tally) {
  if (tally.interrupted) {
    // Any other recorded signal, or none, counts as Interrupted.
    return InterruptSignals::Received() == SIGTERM ? Outcome::Terminated : Outcome::Interrupted;
  }
  if (tally.failedOtherwise || tally.counts.Errors() > 0) return Outcome::SomeFailed;
  if (tally.counts.unqualified > 0) return Outcome::SomeUnqualified;
  return Outcome::AllQualified;
}

}  // namespace pixdoc::cli
