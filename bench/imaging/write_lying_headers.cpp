// write_lying_headers FOLDER: writes every lying-header file of the imaging
// tests into FOLDER (which must exist), one per reader.
#include <cstdio>
#include <string>

#include "tests/imaging/fixture_images.h"
#include "tests/imaging/lying_headers.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: write_lying_headers FOLDER\n", stderr);
    return 2;
  }
  const std::string folder = std::string(argv[1]) + "/";
  for (const pixdoc::testing::LyingFile& file : pixdoc::testing::LyingFiles()) {
    pixdoc::testing::WriteBytes(folder + file.name + file.extension, file.bytes);
    std::printf("%s%s %zu bytes\n", file.name.c_str(), file.extension.c_str(), file.bytes.size());
  }
  return 0;
}
