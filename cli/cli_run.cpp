#include "cli_run.h"

#include <unistd.h>

#include <exception>
#include <filesystem>
#include <optional>
#include <system_error>

#include "command_line.h"
#include "convert/run_driver.h"
#include "convert/run_journal.h"
#include "interrupt_signals.h"
#include "store/deploy.h"
#include "terminal.h"
#include "terminal_front_end.h"
#include "util/error.h"
#include "util/log_text.h"
#include "util/message_box.h"
#include "util/process_lifecycle.h"
#include "util/run_temp_folder.h"
#include "util/temp_files.h"

namespace pixdoc::cli {
namespace {

namespace fs = std::filesystem;

Outcome Usage(std::ostream& err, const std::string& message) {
  err << "pixdoc-cli: " << message << "\n"
      << "Try 'pixdoc-cli --help' for the options.\n";
  return Outcome::UsageError;
}

std::string AbsolutePath(const std::string& path) {
  return fs::absolute(fs::path(path)).lexically_normal().string();
}

std::string AsFolder(std::string path) {
  if (path.empty() || path.back() != '/') path += '/';
  return path;
}

// The process start and end for one run. The temporary folder is this
// process's own, so a second pixdoc-cli (or the window) that ends first
// cannot delete it under the running one; folders that killed runs left
// behind are removed as it is made.
class ProcessScope {
 public:
  ProcessScope() {
    ProcessStart();
    shared_ = TempFolder(false);
    SetTempFolder(MakeRunTempFolder(shared_, "cli"));
  }
  ~ProcessScope() {
    ProcessEnd();
    // The shared folder goes too when no other run is using it.
    std::error_code ignored;
    fs::remove(shared_, ignored);
  }
  ProcessScope(const ProcessScope&) = delete;
  ProcessScope& operator=(const ProcessScope&) = delete;

 private:
  std::string shared_;
};

// Message boxes become lines on the terminal while the run lasts.
class MessageSinkScope {
 public:
  explicit MessageSinkScope(Terminal& terminal) {
    SetMessageSink([&terminal](const std::string& text, const std::string& caption) {
      terminal.PrintLine(caption.empty() || caption == "提示" ? text : caption + ": " + text);
      return 1;
    });
  }
  ~MessageSinkScope() { SetMessageSink({}); }
  MessageSinkScope(const MessageSinkScope&) = delete;
  MessageSinkScope& operator=(const MessageSinkScope&) = delete;
};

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

// A command line whose paths have been checked, in absolute form.
struct RunRequest {
  bool single = false;
  std::string input;         // the image, or the folder ending with "/"
  std::string outputFolder;  // ending with "/"
  RunOptions options;
};

// Checks what the command's paths name, before anything is deployed or
// written (except a missing log folder, made here). Returns the outcome of a
// refusal, with its message on `err`, or nothing when `request` can run.
std::optional<Outcome> CheckRequest(const CommandLine& command, std::ostream& err,
                                    RunRequest& request) {
  std::error_code ec;
  const fs::file_status inputStatus = fs::status(command.input, ec);
  if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory) {
    // Not a wrong command line: the input is there, or may be, but cannot
    // be looked at (a folder above it is locked); a failed run.
    err << "pixdoc-cli: INPUT cannot be read: " << command.input << ": " << ec.message() << "\n";
    return Outcome::SomeFailed;
  }
  request.single = fs::is_regular_file(inputStatus);
  if (!request.single && !fs::is_directory(inputStatus)) {
    return Usage(err, "INPUT is neither an image file nor a folder: " + command.input);
  }
  request.input = request.single ? AbsolutePath(command.input)
                                 : AsFolder(AbsolutePath(command.input));

  const std::string outputPath = AbsolutePath(command.outputFolder);
  if (fs::exists(outputPath, ec) && !fs::is_directory(outputPath, ec)) {
    return Usage(err, "OUTPUT_FOLDER is a file, not a folder: " + command.outputFolder);
  }
  request.outputFolder = AsFolder(outputPath);
  request.options.jobs = command.jobs > 0 ? command.jobs : OnlineProcessorCount();
  request.options.journal = command.resume ? JournalMode::Resume : JournalMode::Refuse;

  if (!command.logFolder.empty()) {
    request.options.logFolder = AsFolder(AbsolutePath(command.logFolder));
    fs::create_directories(request.options.logFolder, ec);
    if (!fs::is_directory(request.options.logFolder, ec)) {
      err << "pixdoc-cli: the log folder cannot be created: " << request.options.logFolder
          << "\n";
      return Outcome::SomeFailed;
    }
  }
  return std::nullopt;
}

void PrintSummary(Terminal& terminal, const RunResult& result, const std::string& outputFolder) {
  const int qualified = result.doneCount - result.errorCount - result.unqualifiedCount;
  std::string counts = "图像:" + std::to_string(result.imageCount) + " 合格:" +
                       std::to_string(qualified) + " 不合格:" +
                       std::to_string(result.unqualifiedCount) + " 错误:" +
                       std::to_string(result.TotalErrorCount());
  if (result.interrupted) {
    counts += " 未处理:" + std::to_string(result.imageCount - result.doneCount);
  }
  terminal.PrintLine(counts);
  terminal.PrintLine("PDF目录:" + outputFolder);
  terminal.PrintLine("合格日志:" + result.qualifiedLogPath);
  terminal.PrintLine("不合格日志:" + result.unqualifiedLogPath);
}

// What a resumed run took over, what it converted again, and how to finish
// an interrupted one.
void PrintResumeNotes(Terminal& terminal, const RunResult& result,
                      const std::vector<std::string>& args) {
  if (result.resumedCount > 0) {
    terminal.PrintLine("pixdoc-cli: " + std::to_string(result.resumedCount) +
                       " images were finished by the interrupted run and not converted again");
  }
  for (const std::string& path : result.changedSources) {
    terminal.PrintLine("pixdoc-cli: converted again, the image changed since it was converted: " +
                       EscapeLogText(path));
  }
  if (result.interrupted && !result.journalPath.empty()) {
    terminal.PrintLine("pixdoc-cli: to finish this run: " + ResumeCommand(args));
  }
}

Outcome OutcomeOf(const RunResult& result) {
  if (result.interrupted) {
    return InterruptSignals::Received() == SIGTERM ? Outcome::Terminated : Outcome::Interrupted;
  }
  if (result.ocrEnvironmentFailed) return Outcome::SomeFailed;
  if (result.TotalErrorCount() > 0 || !result.LogsSaved()) return Outcome::SomeFailed;
  if (result.unqualifiedCount > 0) return Outcome::SomeUnqualified;
  return Outcome::AllQualified;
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

  // Without a usable place for the helpers no image can be converted: say
  // so once, instead of once for every image.
  if (const std::optional<std::string> problem = DeploymentRootProblem()) {
    terminal.PrintErrorLine("pixdoc-cli: " + *problem);
    return Outcome::SomeFailed;
  }
  try {
    DeployJbig2();
  } catch (const std::exception& error) {
    // As in the window: the run goes on, and every page that needs the
    // encoder fails with its own message in the unqualified log.
    terminal.PrintErrorLine(std::string("pixdoc-cli: the JBIG2 encoder is not available: ") +
                            error.what());
  }

  TerminalFrontEnd frontEnd(terminal, command.settings, command.masks, !command.quiet);
  RunResult result;
  try {
    result = RunConversion(frontEnd, request.single, request.input, request.outputFolder,
                           request.options);
  } catch (const JournalRefusal& refusal) {
    terminal.ClearProgress();
    terminal.PrintErrorLine("pixdoc-cli: " + refusal.Message());
    terminal.PrintErrorLine(
        refusal.WhatKind() == JournalRefusal::Kind::Left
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
  return OutcomeOf(result);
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
    case CommandKind::UsageError:
      return Usage(err, command.error);
    case CommandKind::Convert:
      break;
  }
  try {
    return Convert(command, args, out, err, liveProgress);
  } catch (const std::exception& error) {
    err << "pixdoc-cli: " << error.what() << "\n";
    return Outcome::SomeFailed;
  }
}

}  // namespace pixdoc::cli
