// pixdoc-cli as a function: the whole program except the mapping of its
// outcome to an exit status, so tests can drive it in-process.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "cli/outcome.h"

namespace pixdoc::cli {

// args: the arguments after the program name. liveProgress: draw the
// progress line on `err` (a terminal).
Outcome RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
               bool liveProgress);

}  // namespace pixdoc::cli
