/*
 * Runs one shard of a planned run: reads the plan from the run folder, checks the shard index, and
 * converts that shard's images with RunShard, printing each image's log lines unless quiet. The
 * plan is read and the index checked before the signals, the process scope and the helpers are set
 * up, so a bad folder or index returns before any temporary folder is made. Afterwards the shard's
 * counts, resumed and redone images and its record path are printed, and the tally decides the
 * outcome.
 */
#include <csignal>
#include <exception>
#include <string>

#include "cli/cli_support.h"
#include "cli/cluster_commands.h"
#include "cli/interrupt_signals.h"
#include "cli/run_tally.h"
#include "cli/terminal_front_end.h"
#include "platform/os/folder_slash.h"
#include "src/run/cluster/run_plan.h"
#include "src/run/cluster/shard_run.h"
#include "src/run/run_journal.h"
#include "src/run/workers/worker_pool.h"
#include "src/util/error.h"
#include "src/util/log_text.h"

namespace pixdoc::cli {
namespace {

// Unlike a whole run, unprocessed images are shown whenever fewer were done than the shard holds,
// for example 40 of 50, whether or not the shard was interrupted, and only an OCR environment
// failure counts as failing otherwise.
RunTally TallyOf(const ShardResult& result) {
  return {.counts = result.counts,
          .showUnprocessed = result.counts.done < result.counts.images,
          .interrupted = result.interrupted,
          .failedOtherwise = result.ocrEnvironmentFailed};
}

void PrintShardSummary(Terminal& terminal, int shard, const ShardResult& result) {
  terminal.PrintLine("分片" + std::to_string(shard) + " " + CountsLine(TallyOf(result)));
  if (result.resumedCount > 0) {
    terminal.PrintLine("pixdoc-cli: " + std::to_string(result.resumedCount) +
                       " images were finished by an earlier attempt and not converted again");
  }
  PrintRedoneImages(terminal, result.redone);
  terminal.PrintLine("记录:" + EscapeLogText(result.recordPath));
  if (result.interrupted) {
    terminal.PrintLine("pixdoc-cli: the shard was interrupted; run it again to finish it");
  }
}

}  // namespace

Outcome ShardCommand(const CommandLine& command, std::ostream& out, std::ostream& err,
                     bool liveProgress) {
  const std::string runFolder = os::WithTrailingSlash(AbsolutePath(command.planFolder));
  RunPlan plan;
  try {
    plan = ReadRunPlan(runFolder);
  } catch (const std::exception& error) {
    err << "pixdoc-cli: " << error.what() << "\n";
    return Outcome::SomeFailed;
  }
  // Shard indices are zero-based: with 4 shards, --shard 4 is refused and the message names shards
  // 0 to 3.
  if (static_cast<size_t>(command.shard) >= plan.shards.size()) {
    return Usage(err, "--shard " + std::to_string(command.shard) + ": the plan has shards 0 to " +
                          std::to_string(plan.shards.size() - 1));
  }

  InterruptSignals signals;
  ProcessScope process;
  Terminal terminal(out, err, liveProgress && !command.quiet);
  MessageSinkScope sink(terminal);
  if (!PrepareHelpers(terminal)) return Outcome::SomeFailed;

  ShardOptions options;
  // A jobs count of zero or less means one job per online processor.
  options.jobs = command.jobs > 0 ? command.jobs : OnlineProcessorCount();
  if (!command.quiet) {
    // The callback captures terminal by reference; it is only used inside RunShard, which returns
    // before terminal goes out of scope. Lines of images that do not go to the qualified log get
    // kUnqualifiedMark in front.
    options.onRecord = [&terminal](const ImageRecord& record) {
      for (const std::string& line : record.lines) {
        terminal.PrintLogLine(GoesToQualifiedLog(record) ? line : kUnqualifiedMark + line);
      }
    };
  }
  try {
    const ShardResult result = RunShard(plan, runFolder, command.shard, options);
    // An OCR environment failure is reported with its own message in place of the summary and
    // fails the command.
    if (result.ocrEnvironmentFailed) {
      terminal.PrintErrorLine(result.ocrEnvironmentFailure);
      return Outcome::SomeFailed;
    }
    PrintShardSummary(terminal, command.shard, result);
    return OutcomeOf(TallyOf(result));
  } catch (const std::exception& error) {
    terminal.ClearProgress();
    terminal.PrintErrorLine(std::string("pixdoc-cli: the shard failed: ") + error.what());
    return Outcome::SomeFailed;
  }
}

}  // namespace pixdoc::cli
