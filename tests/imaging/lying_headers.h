// Small image files whose headers claim a huge picture that the file's data
// cannot hold: a few hundred bytes declaring tens of thousands of pixels on
// each side. Made in-process, so tests and benchmarks use the same files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pixdoc::testing {

struct LyingFile {
  std::string name;       // also the file name's stem
  std::string extension;  // with the dot
  std::vector<std::uint8_t> bytes;
};

// One file per reader and per way of lying (strips, tiles, the RGBA path, a
// patched JPEG frame header, PNG, GIF, WebP, BMP, PNM, JPEG 2000).
std::vector<LyingFile> LyingFiles();

}  // namespace pixdoc::testing
