#include "cli/run_tally.h"

#include <csignal>

#include "cli/interrupt_signals.h"

namespace pixdoc::cli {

std::string CountsLine(const RunTally& tally) {
  std::string line = "图像:" + std::to_string(tally.images) + " 合格:" +
                     std::to_string(tally.qualified) + " 不合格:" +
                     std::to_string(tally.unqualified) + " 错误:" + std::to_string(tally.errors);
  if (tally.showUnprocessed) line += " 未处理:" + std::to_string(tally.unprocessed);
  return line;
}

Outcome OutcomeOf(const RunTally& tally) {
  if (tally.interrupted) {
    return InterruptSignals::Received() == SIGTERM ? Outcome::Terminated : Outcome::Interrupted;
  }
  if (tally.failedOtherwise || tally.errors > 0) return Outcome::SomeFailed;
  if (tally.unqualified > 0) return Outcome::SomeUnqualified;
  return Outcome::AllQualified;
}

}  // namespace pixdoc::cli
