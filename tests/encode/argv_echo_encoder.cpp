// Stands in for the JBIG2 encoder where a test needs to see how it was
// started: writes each argument on its own line to standard output. When
// PIXDOC_ECHO_COPY names a file, the last argument (the encoder's input) is
// copied there, so the test can look at the work bitmap after it is gone.
#include <cstdlib>
#include <fstream>
#include <iostream>

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) std::cout << argv[i] << '\n';
  if (const char* copy = std::getenv("PIXDOC_ECHO_COPY"); copy && *copy && argc > 1) {
    std::ifstream in(argv[argc - 1], std::ios::binary);
    std::ofstream out(copy, std::ios::binary | std::ios::trunc);
    out << in.rdbuf();
  }
  return 0;
}
