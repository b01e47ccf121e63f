// The command line of pixdoc-cli, read into one plain record. Reading never
// touches the disk; what the paths name is judged by the convert command.
#pragma once

#include <string>
#include <vector>

#include "src/run/watch/folder_watch.h"
#include "src/settings/conversion_settings.h"

namespace pixdoc::cli {

enum class CommandKind {
  Help,
  Version,       // --version
  Convert,       // convert INPUT OUTPUT_FOLDER
  ConvertShard,  // convert --plan RUN_FOLDER --shard K
  Plan,          // plan INPUT OUTPUT_FOLDER --shards N
  Merge,         // merge RUN_FOLDER
  Watch,         // watch INPUT_FOLDER OUTPUT_FOLDER
  UsageError,
};

struct CommandLine {
  CommandKind kind = CommandKind::UsageError;
  std::string error;             // UsageError: what is wrong, in one line
  std::string input;             // image file or folder, as typed
  std::string outputFolder;      // as typed
  ConversionSettings settings;   // defaults unless an option changed them
  std::string masks = kDefaultMasks;  // the settings' default mask list
  std::string logFolder;         // empty: the program folder
  bool quiet = false;
  int jobs = 0;                  // images converted at once; 0: one per online core
  bool resume = false;           // continue the journal of an interrupted run
  int shards = 0;                // plan: how many shards; 0: not given
  std::string runFolder;         // plan: where the plan goes; empty: beside OUTPUT_FOLDER
  std::string planFolder;        // convert --plan, merge: the run folder of a plan
  int shard = -1;                // convert --plan: the shard, 0-based; -1: not given
  int settle = kDefaultSettleSeconds;  // watch: seconds a file closed after writing stays unchanged
  std::vector<std::string> givenOptions;  // the long names of the options given
};

// args: the arguments after the program name.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

// The --help text.
std::string HelpText();

// The --version text: "pixdoc-cli " + the version + "\n".
std::string VersionText();

}  // namespace pixdoc::cli
