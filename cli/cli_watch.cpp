/*
 * Runs the watch command: checks that INPUT is a folder, sets up signals, the process scope and
 * the terminal, then hands control to WatchFolder until it returns, and prints the counts and log
 * paths. The front end is built with keepLogs off, so the terminal only prints the log lines. A
 * journal refusal is explained as a journal left by a watch with a different input, masks or
 * settings.
 */
#include "cli/cli_watch.h"

#include <exception>

#include "cli/cli_support.h"
#include "cli/interrupt_signals.h"
#include "cli/run_tally.h"
#include "cli/terminal.h"
#include "cli/terminal_front_end.h"
#include "src/run/run_journal.h"
#include "src/run/watch/folder_watch.h"
#include "src/util/error.h"

namespace pixdoc::cli {

Outcome WatchCommand(const CommandLine& command, std::ostream& out, std::ostream& err,
                     bool liveProgress) {
  RunRequest request;
  if (const auto refusal = CheckRequest(command, err, request)) return *refusal;
  // A single file is refused only after CheckRequest, so its path checks, and the making of any
  // log folder, have already run.
  if (request.single) {
    return Usage(err, "watch needs a folder as INPUT_FOLDER, not a file: " + command.input);
  }
  InterruptSignals signals;
  ProcessScope process;
  Terminal terminal(out, err, liveProgress && !command.quiet);
  MessageSinkScope sink(terminal);
  if (!PrepareHelpers(terminal)) return Outcome::SomeFailed;

  // The watch's logs are on the disk; the terminal only prints them.
  TerminalFrontEnd frontEnd(terminal, command.settings, command.masks, !command.quiet,
                            {.keepLogs = false});
  RunResult result;
  try {
    // command.settle is taken as a count of seconds.
    result = WatchFolder(frontEnd, request.input, request.outputFolder, request.options,
                         {.settle = std::chrono::seconds(command.settle)});
  } catch (const JournalRefusal& refusal) {
    terminal.ClearProgress();
    terminal.PrintErrorLine("pixdoc-cli: " + refusal.Message());
    terminal.PrintErrorLine("pixdoc-cli: the journal " + refusal.JournalPath() +
                            " belongs to a watch with another input, masks or settings; "
                            "watch with those, or remove it to start afresh");
    return Outcome::SomeFailed;
  } catch (const std::exception& error) {
    terminal.ClearProgress();
    terminal.PrintErrorLine(std::string("pixdoc-cli: the watch failed: ") + error.what());
    return Outcome::SomeFailed;
  }
  // An OCR environment failure prints no counts and fails the command.
  if (result.ocrEnvironmentFailed) return Outcome::SomeFailed;
  // Unprocessed images are never shown for a watch, and failures recorded in its logs count as
  // failing otherwise.
  const RunTally tally{.counts = result.counts,
                       .showUnprocessed = false,
                       .interrupted = result.interrupted,
                       .failedOtherwise = !result.logs.failures.empty()};
  terminal.PrintLine(CountsLine(tally));
  terminal.PrintLine("PDF目录:" + request.outputFolder);
  terminal.PrintLine("合格日志:" + result.logs.qualifiedPath);
  terminal.PrintLine("不合格日志:" + result.logs.unqualifiedPath);
  return OutcomeOf(tally);
}

}  // namespace pixdoc::cli
