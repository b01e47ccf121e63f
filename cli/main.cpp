// pixdoc-cli: everything happens in RunCli; here only the outcome becomes the
// exit status.
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "cli/cli_run.h"
#include "src/run/workers/conversion_worker.h"

int main(int argc, char** argv) {
  // A run's conversion worker (-j): nothing of the command line applies.
  if (pixdoc::IsWorkerCommand(argc, argv)) return pixdoc::RunConversionWorker(argc, argv);
  const std::vector<std::string> args(argv + 1, argv + argc);
  using pixdoc::cli::Outcome;
  switch (pixdoc::cli::RunCli(args, std::cout, std::cerr, ::isatty(STDERR_FILENO) == 1)) {
    case Outcome::AllQualified:
      return 0;
    case Outcome::SomeUnqualified:
      return 1;
    case Outcome::SomeFailed:
      return 2;
    case Outcome::UsageError:
      return 64;
    // 128 + the signal's number, as a shell reports a process the signal ended.
    case Outcome::Interrupted:
      return 130;
    case Outcome::Terminated:
      return 143;
  }
  return 2;
}
