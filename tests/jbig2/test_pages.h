// Helpers of the encoder's end-to-end tests: pages made in the test, the
// encoder run as a process, and decoding with jbig2dec (an outside judge).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "helpers/jbig2/bitmap.h"
#include "tests/support/outside_tools.h"
#include "tests/support/scratch_folder.h"

namespace pixdoc::jbig2::test {

using RunResult = pixdoc::testing::ToolResult;

std::string EncoderPath();
// Runs the encoder built beside the tests with `args`.
RunResult RunEncoder(const std::vector<std::string>& args);

// Decodes a JBIG2 file (bytes) with jbig2dec, working in `dir`; false when
// it fails.
bool DecodeWithJbig2dec(const std::string& jbig2, const pixdoc::testing::ScratchFolder& dir,
                        Bitmap& page);

// Writes a 1-bit BMP (white = palette entry 0, as usual) or, with
// black_first, a BMP whose palette lists black first.
void WriteBmp(const Bitmap& page, const std::filesystem::path& path, bool black_first = false);

// Largest 8-connected piece of (a XOR b); -1 when the sizes differ.
int LargestDifferencePiece(const Bitmap& a, const Bitmap& b);

// A page of text in Leptonica's built-in bitmap font, scaled by `scale`,
// with outline pixels flipped at random (fixed generator state) when noisy.
Bitmap TextPage(int scale, bool noisy);

}  // namespace pixdoc::jbig2::test
