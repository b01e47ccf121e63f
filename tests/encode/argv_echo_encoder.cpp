// Stands in for the JBIG2 encoder where a test needs to see how it was
// started: writes each argument on its own line to standard output. When
// PIXDOC_ECHO_COPY names a file, the last argument (the encoder's input) is
// copied there, so the test can look at the work bitmap after it is gone.
// PIXDOC_ECHO_FAIL makes it fail the ways a real encoder can: "exit3" writes
// its output and exits with status 3, "kill" writes its output and ends by
// SIGKILL, "silent" writes nothing and exits with 0, "hang" writes its output
// and then never ends, "hang-past-term" does the same and ignores SIGTERM.
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>

int main(int argc, char** argv) {
  const char* fail = std::getenv("PIXDOC_ECHO_FAIL");
  const bool silent = fail != nullptr && std::strcmp(fail, "silent") == 0;
  if (!silent) {
    for (int i = 1; i < argc; ++i) std::cout << argv[i] << '\n';
    std::cout.flush();
  }
  if (const char* copy = std::getenv("PIXDOC_ECHO_COPY"); copy && *copy && argc > 1) {
    std::ifstream in(argv[argc - 1], std::ios::binary);
    std::ofstream out(copy, std::ios::binary | std::ios::trunc);
    out << in.rdbuf();
  }
  if (fail != nullptr && std::strcmp(fail, "exit3") == 0) return 3;
  if (fail != nullptr && std::strcmp(fail, "kill") == 0) ::kill(::getpid(), SIGKILL);
  if (fail != nullptr && std::strcmp(fail, "hang-past-term") == 0) ::signal(SIGTERM, SIG_IGN);
  if (fail != nullptr && std::strncmp(fail, "hang", 4) == 0) {
    while (true) ::pause();
  }
  return 0;
}
