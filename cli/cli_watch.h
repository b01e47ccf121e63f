// pixdoc-cli watch INPUT_FOLDER OUTPUT_FOLDER: a watched folder on the
// terminal, until SIGINT or SIGTERM.
#pragma once

#include <ostream>

#include "cli/command_line.h"
#include "cli/outcome.h"

namespace pixdoc::cli {

Outcome WatchCommand(const CommandLine& command, std::ostream& out, std::ostream& err,
                     bool liveProgress);

}  // namespace pixdoc::cli
