// How a command of pixdoc-cli ended, before main maps it to an exit status.
#pragma once

namespace pixdoc::cli {

enum class Outcome {
  AllQualified,     // every image converted and qualified (or none found), or --help
  SomeUnqualified,  // some PDFs larger than their images, no failure
  SomeFailed,       // an image failed, a folder could not be read, or the run itself failed
  UsageError,       // wrong command line; nothing was converted
  Interrupted,      // SIGINT ended the run early; the logs say "处理中断!"
  Terminated,       // SIGTERM did
};

}  // namespace pixdoc::cli
