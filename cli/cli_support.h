// What the commands of pixdoc-cli share: the usage refusal, paths in
// absolute form, the process start and end around a run, message boxes on
// the terminal, and the check of a command's INPUT and OUTPUT_FOLDER.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/outcome.h"
#include "cli/terminal.h"
#include "src/run/run_driver.h"

namespace pixdoc::cli {

// Prints the refusal and the hint to --help; returns Outcome::UsageError.
Outcome Usage(std::ostream& err, const std::string& message);

[[nodiscard]] std::string AbsolutePath(const std::string& path);

// The process start and end for one run. The temporary folder is this
// process's own, so a second pixdoc-cli (or the window) that ends first
// cannot delete it under the running one; folders that killed runs left
// behind are removed as it is made.
class ProcessScope {
 public:
  ProcessScope();
  ~ProcessScope();
  ProcessScope(const ProcessScope&) = delete;
  ProcessScope& operator=(const ProcessScope&) = delete;

 private:
  std::string shared_;
};

// Message boxes become lines on the terminal while the run lasts.
class MessageSinkScope {
 public:
  explicit MessageSinkScope(Terminal& terminal);
  ~MessageSinkScope();
  MessageSinkScope(const MessageSinkScope&) = delete;
  MessageSinkScope& operator=(const MessageSinkScope&) = delete;
};

// Before a run converts anything: a deployment root that cannot hold the
// helpers is said once on the terminal and refuses the run (false), instead
// of failing every image; an encoder that cannot be deployed is said and
// the run goes on, as in the window, every page that needs it failing with
// its own message.
[[nodiscard]] bool PrepareHelpers(Terminal& terminal);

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
                                    RunRequest& request);

// One line for each image of `redone`, saying why it was converted again.
void PrintRedoneImages(Terminal& terminal, const RedoneImages& redone);

// Makes the log folder given on the command line; false, with the message
// on `err`, when it cannot be made.
[[nodiscard]] bool MakeLogFolder(const std::string& folder, std::ostream& err);

}  // namespace pixdoc::cli
