// Helpers of the encoder's end-to-end tests: pages made in the test, the
// encoder run as a process, and decoding with jbig2dec (an outside judge).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "bitmap.h"

namespace pixdoc::jbig2::test {

struct RunResult {
  int exit_code = -1;
  std::string out;  // standard output, bytes
  std::string err;
};

// A fresh folder below the system's temporary folder, removed on destruction.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

std::string EncoderPath();
RunResult RunEncoder(const std::vector<std::string>& args, const ScratchDir& dir);

bool HaveJbig2dec();
// Decodes a JBIG2 file (bytes) with jbig2dec; false when it fails.
bool DecodeWithJbig2dec(const std::string& jbig2, const ScratchDir& dir, Bitmap& page);

// Writes a 1-bit BMP (white = palette entry 0, as usual) or, with
// black_first, a BMP whose palette lists black first.
void WriteBmp(const Bitmap& page, const std::filesystem::path& path, bool black_first = false);

// Largest 8-connected piece of (a XOR b); -1 when the sizes differ.
int LargestDifferencePiece(const Bitmap& a, const Bitmap& b);

// A page of text in Leptonica's built-in bitmap font, scaled by `scale`,
// with outline pixels flipped at random (fixed generator state) when noisy.
Bitmap TextPage(int scale, bool noisy);

}  // namespace pixdoc::jbig2::test
