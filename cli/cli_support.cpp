/*
 * Holds what every pixdoc-cli command shares: the usage refusal, absolute paths, the scopes that
 * bracket a run (process start and end with its temporary folder, and message boxes routed to the
 * terminal), the check that turns a command line into a RunRequest, helper deployment, and the
 * lines for redone images. The commands call them in one order: CheckRequest first, then
 * ProcessScope, MessageSinkScope and PrepareHelpers, and only then any conversion.
 */
#include "cli/cli_support.h"

#include <exception>
#include <filesystem>
#include <optional>
#include <system_error>

#include "platform/os/folder_slash.h"
#include "src/run/workers/worker_pool.h"
#include "src/store/deploy.h"
#include "src/util/log_text.h"
#include "src/util/message_box.h"
#include "src/util/process_lifecycle.h"
#include "src/util/run_temp_folder.h"
#include "src/util/temp_files.h"

namespace pixdoc::cli {

namespace fs = std::filesystem;

Outcome Usage(std::ostream& err, const std::string& message) {
  err << "pixdoc-cli: " << message << "\n"
      << "Try 'pixdoc-cli --help' for the options.\n";
  return Outcome::UsageError;
}

std::string AbsolutePath(const std::string& path) {
  // lexically_normal removes "." and ".." as text without touching the disk, so a relative
  // a/b/../c becomes the working folder followed by a/c even when b does not exist.
  return fs::absolute(fs::path(path)).lexically_normal().string();
}


// ProcessStart comes before the temporary folder is chosen; the run's own folder is made inside
// the shared one and set as the temporary folder for everything that follows.
ProcessScope::ProcessScope() {
  ProcessStart();
  shared_ = TempFolder(false);
  SetTempFolder(MakeRunTempFolder(shared_, "cli"));
}

// ProcessEnd runs first, then the shared folder is removed; fs::remove removes only an empty
// folder, so one still holding another run's folder stays, and that error is ignored.
ProcessScope::~ProcessScope() {
  ProcessEnd();
  // The shared folder goes too when no other run is using it.
  std::error_code ignored;
  fs::remove(shared_, ignored);
}

MessageSinkScope::MessageSinkScope(Terminal& terminal) {
  // Each message box becomes one terminal line, with its caption in front unless the caption is
  // empty or "提示"; the callback always returns 1.
  SetMessageSink([&terminal](const std::string& text, const std::string& caption) {
    terminal.PrintLine(caption.empty() || caption == "提示" ? text : caption + ": " + text);
    return 1;
  });
}

// The sink is declared after the terminal in every command, so on leaving it drops the lambda that
// refers to the terminal before the terminal is destroyed.
MessageSinkScope::~MessageSinkScope() { SetMessageSink({}); }

std::optional<Outcome> CheckRequest(const CommandLine& command, std::ostream& err,
                                    RunRequest& request) {
  // A missing input or a path through a file is left to the type check below, which makes it a
  // usage error; any other error from status is a failed run.
  std::error_code ec;
  const fs::file_status inputStatus = fs::status(command.input, ec);
  if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory) {
    // Not a wrong command line: the input is there, or may be, but cannot
    // be looked at (a folder above it is locked); a failed run.
    err << "pixdoc-cli: INPUT cannot be read: " << command.input << ": " << ec.message() << "\n";
    return Outcome::SomeFailed;
  }
  // After a failed lookup the status is neither a file nor a folder, so a missing INPUT ends as a
  // usage refusal.
  request.single = fs::is_regular_file(inputStatus);
  if (!request.single && !fs::is_directory(inputStatus)) {
    return Usage(err, "INPUT is neither an image file nor a folder: " + command.input);
  }
  request.input = request.single ? AbsolutePath(command.input)
                                 : os::WithTrailingSlash(AbsolutePath(command.input));

  const std::string outputPath = AbsolutePath(command.outputFolder);
  // A missing output folder passes; only an existing path that is not a folder is refused.
  if (fs::exists(outputPath, ec) && !fs::is_directory(outputPath, ec)) {
    return Usage(err, "OUTPUT_FOLDER is a file, not a folder: " + command.outputFolder);
  }
  request.outputFolder = os::WithTrailingSlash(outputPath);
  // A jobs count of zero or less means one job per online processor; without --resume the journal
  // mode is Refuse.
  request.options.jobs = command.jobs > 0 ? command.jobs : OnlineProcessorCount();
  request.options.journal = command.resume ? JournalMode::Resume : JournalMode::Refuse;

  if (!command.logFolder.empty()) {
    request.options.logFolder = os::WithTrailingSlash(AbsolutePath(command.logFolder));
    // The log folder is the one thing CheckRequest writes, so a log folder that cannot be made
    // refuses the run before anything is deployed or converted.
    if (!MakeLogFolder(request.options.logFolder, err)) return Outcome::SomeFailed;
  }
  return std::nullopt;
}


bool MakeLogFolder(const std::string& folder, std::ostream& err) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  // The error from create_directories is not checked on its own; a folder existing afterwards is
  // what counts, so one that is already there passes.
  if (fs::is_directory(folder, ec)) return true;
  err << "pixdoc-cli: the log folder cannot be created: " << folder << "\n";
  return false;
}

bool PrepareHelpers(Terminal& terminal) {
  // A root problem stops the run with false; a JBIG2 deployment failure is only printed, and the
  // function still returns true.
  if (const std::optional<std::string> problem = DeploymentRootProblem()) {
    terminal.PrintErrorLine("pixdoc-cli: " + *problem);
    return false;
  }
  try {
    DeployJbig2();
  } catch (const std::exception& error) {
    terminal.PrintErrorLine(std::string("pixdoc-cli: the JBIG2 encoder is not available: ") +
                            error.what());
  }
  return true;
}

void PrintRedoneImages(Terminal& terminal, const RedoneImages& redone) {
  for (const std::string& path : redone.failedBefore) {
    terminal.PrintLine("pixdoc-cli: converted again, its earlier conversion failed: " +
                       EscapeLogText(path));
  }
  for (const std::string& path : redone.unprovenRecords) {
    terminal.PrintLine(
        "pixdoc-cli: converted again, the record of its earlier conversion does not hold "
        "together: " +
        EscapeLogText(path));
  }
  for (const std::string& path : redone.changedSources) {
    terminal.PrintLine("pixdoc-cli: converted again, the image changed since it was converted: " +
                       EscapeLogText(path));
  }
  for (const std::string& path : redone.missingPdfs) {
    terminal.PrintLine(
        "pixdoc-cli: converted again, the PDF of its earlier conversion is missing or changed: " +
        EscapeLogText(path));
  }
}

}  // namespace pixdoc::cli
