// pixdoc-cli as a function: the whole program except the mapping of its
// outcome to an exit status, so tests can drive it in-process.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace pixdoc::cli {

enum class Outcome {
  AllQualified,     // every image converted and qualified (or none found), or --help
  SomeUnqualified,  // some PDFs larger than their images, no failure
  SomeFailed,       // an image failed, a folder could not be read, or the run itself failed
  UsageError,       // wrong command line; nothing was converted
  Interrupted,      // SIGINT ended the run early; the logs say "处理中断!"
  Terminated,       // SIGTERM did
};

// args: the arguments after the program name. liveProgress: draw the
// progress line on `err` (a terminal).
Outcome RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
               bool liveProgress);

}  // namespace pixdoc::cli
