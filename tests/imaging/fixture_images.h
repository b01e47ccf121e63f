// Test images made in-process with Leptonica, giflib, libjpeg and OpenJPEG
// (TIFF files: tiff_writer.h), so every machine builds the same inputs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/imaging/pix_ptr.h"
#include "tests/support/file_contents.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/tiff_writer.h"

namespace pixdoc::testing {

// Deterministic pictures, the same as the generated TIFF pages. Colour: R = x, G = y, B = (x + y) / 2 (mod 256).
imaging::PixPtr ColourPicture(int width, int height);
// Bilevel: black where (x / 7 + y / 5) is even, 1 = black.
imaging::PixPtr BilevelPicture(int width, int height);
// Grey ramp: (x * 3 + y) mod 256.
imaging::PixPtr GreyPicture(int width, int height);

// Frames of the given sizes with a 4-colour palette; the last frame's colour
// index 3 is transparent.
void WriteGif(const std::string& path, const std::vector<std::pair<int, int>>& frameSizes);

// A lossless JPEG 2000 of the colour picture at `precision` bits
// (16-bit samples: value * 257); jp2 false writes a bare code stream.
void WriteJpeg2000(const std::string& path, int width, int height, int precision, bool jp2);

// A CMYK JPEG (Adobe inverted, as Photoshop writes them) of the colour picture.
void WriteCmykJpeg(const std::string& path, int width, int height);

// Peak signal-to-noise ratio in dB over R, G and B of two 32-bit pictures of
// the same size (infinity when identical).
double Psnr(PIX* a, PIX* b);

}  // namespace pixdoc::testing
