#include "cli/cli_run.h"

#include <unistd.h>

#include <exception>
#include <filesystem>
#include <optional>
#include <system_error>

#include "cli/cli_support.h"
#include "cli/cli_watch.h"
#include "cli/cluster_commands.h"
#include "cli/command_line.h"
#include "cli/interrupt_signals.h"
#include "cli/run_tally.h"
#include "cli/terminal.h"
#include "cli/terminal_front_end.h"
#include "src/run/run_driver.h"
#include "src/run/run_journal.h"
#include "src/util/error.h"
#include "src/util/log_text.h"
#include "src/util/message_box.h"
#include "src/util/process_lifecycle.h"
#include "src/util/run_temp_folder.h"
#include "src/util/temp_files.h"

namespace pixdoc::cli {
namespace {

namespace fs = std::filesystem;

// An argument as a POSIX shell reads it back: as it is when it holds only
// characters no shell treats specially, else in single quotes.
std::string ShellWord(const std::string& arg) {
  const bool plain = !arg.empty() && arg.find_first_not_of(
                                         "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                         "0123456789_-./=:,+@%") == std::string::npos;
  if (plain) return arg;
  std::string word = "'";
  for (const char c : arg) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return word + "'";
}

// The command that finishes an interrupted run: this one with --resume.
std::string ResumeCommand(const std::vector<std::string>& args) {
  std::string command = "pixdoc-cli";
  bool resume = false;
  for (const std::string& arg : args) {
    command += " " + ShellWord(arg);
    resume = resume || arg == "--resume";
  }
  // After a "--" every word is a name, so --resume goes before the words.
  if (!resume) command.insert(std::string("pixdoc-cli").size(), " --resume");
  return command;
}

RunTally TallyOf(const RunResult& result) {
  return {.counts = result.counts,
          .showUnprocessed = result.interrupted,
          .interrupted = result.interrupted,
          .failedOtherwise = result.ocrEnvironmentFailed || !result.logs.failures.empty()};
}

void PrintSummary(Terminal& terminal, const RunResult& result, const std::string& outputFolder) {
  terminal.PrintLine(CountsLine(TallyOf(result)));
  terminal.PrintLine("PDF目录:" + outputFolder);
  terminal.PrintLine("合格日志:" + result.logs.qualifiedPath);
  terminal.PrintLine("不合格日志:" + result.logs.unqualifiedPath);
}

// What a resumed run took over, what it converted again, and how to finish
// an interrupted one.
void PrintResumeNotes(Terminal& terminal, const RunResult& result,
                      const std::vector<std::string>& args) {
  if (result.resumedCount > 0) {
    terminal.PrintLine("pixdoc-cli: " + std::to_string(result.resumedCount) +
                       " images were finished by the interrupted run and not converted again");
  }
  PrintRedoneImages(terminal, result.redone);
  if (result.interrupted && !result.journalPath.empty()) {
    terminal.PrintLine("pixdoc-cli: to finish this run: " + ResumeCommand(args));
  }
}

// The run itself, inside the process start and end, with message boxes
// printed on the terminal. The signal handlers are in place before the
// temporary folder is chosen and until it has been removed, so an
// interruption always ends through the process end.
Outcome Run(const CommandLine& command, const std::vector<std::string>& args,
            const RunRequest& request, std::ostream& out, std::ostream& err, bool liveProgress) {
  InterruptSignals signals;
  ProcessScope process;
  Terminal terminal(out, err, liveProgress && !command.quiet);
  MessageSinkScope sink(terminal);

  if (!PrepareHelpers(terminal)) return Outcome::SomeFailed;

  TerminalFrontEnd frontEnd(terminal, command.settings, command.masks, !command.quiet);
  RunResult result;
  try {
    result = RunConversion(frontEnd, request.single, request.input, request.outputFolder,
                           request.options);
  } catch (const JournalRefusal& refusal) {
    terminal.ClearProgress();
    terminal.PrintErrorLine("pixdoc-cli: " + refusal.Message());
    terminal.PrintErrorLine(
        refusal.Kind() == ErrorKind::JournalLeft
            ? "pixdoc-cli: an interrupted run left its journal there; add --resume to finish "
              "it, or remove " + refusal.JournalPath() + " to convert everything again"
            : "pixdoc-cli: resume it with its own input, masks and settings, or remove " +
                  refusal.JournalPath() + " and run without --resume to convert everything "
                  "again");
    return Outcome::SomeFailed;
  } catch (const std::exception& error) {
    terminal.ClearProgress();
    terminal.PrintErrorLine(std::string("pixdoc-cli: the run failed: ") + error.what());
    return Outcome::SomeFailed;
  }

  // A run refused by the OCR check has said so and has nothing to sum up.
  if (!result.ocrEnvironmentFailed) PrintSummary(terminal, result, request.outputFolder);
  PrintResumeNotes(terminal, result, args);
  return OutcomeOf(TallyOf(result));
}

Outcome Convert(const CommandLine& command, const std::vector<std::string>& args,
                std::ostream& out, std::ostream& err, bool liveProgress) {
  RunRequest request;
  if (const auto refusal = CheckRequest(command, err, request)) return *refusal;
  return Run(command, args, request, out, err, liveProgress);
}

}  // namespace

Outcome RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
               bool liveProgress) {
  const CommandLine command = ParseCommandLine(args);
  switch (command.kind) {
    case CommandKind::Help:
      out << HelpText();
      return Outcome::AllQualified;
    case CommandKind::Version:
      out << VersionText();
      return Outcome::AllQualified;
    case CommandKind::UsageError:
      return Usage(err, command.error);
    case CommandKind::Convert:
    case CommandKind::ConvertShard:
    case CommandKind::Plan:
    case CommandKind::Merge:
    case CommandKind::Watch:
      break;
  }
  try {
    if (command.kind == CommandKind::Plan) return PlanCommand(command, out, err);
    if (command.kind == CommandKind::ConvertShard) {
      return ShardCommand(command, out, err, liveProgress);
    }
    if (command.kind == CommandKind::Merge) return MergeCommand(command, out, err);
    if (command.kind == CommandKind::Watch) return WatchCommand(command, out, err, liveProgress);
    return Convert(command, args, out, err, liveProgress);
  } catch (const std::exception& error) {
    err << "pixdoc-cli: " << error.what() << "\n";
    return Outcome::SomeFailed;
  }
}

}  // namespace pixdoc::cli
