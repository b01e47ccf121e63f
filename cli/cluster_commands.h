// The commands of a run spread over shards: plan, convert --plan, merge.
#pragma once

#include <ostream>

#include "cli/command_line.h"
#include "cli/outcome.h"

namespace pixdoc::cli {

// plan INPUT OUTPUT_FOLDER --shards N: prints the run folder and the shards.
Outcome PlanCommand(const CommandLine& command, std::ostream& out, std::ostream& err);

// convert --plan RUN_FOLDER --shard K.
Outcome ShardCommand(const CommandLine& command, std::ostream& out, std::ostream& err,
                     bool liveProgress);

// merge RUN_FOLDER.
Outcome MergeCommand(const CommandLine& command, std::ostream& out, std::ostream& err);

}  // namespace pixdoc::cli
