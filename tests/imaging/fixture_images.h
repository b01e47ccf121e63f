// Test images made in-process with libtiff, Leptonica, giflib and OpenJPEG,
// so every machine builds the same inputs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/pix_ptr.h"
#include "scratch_folder.h"

namespace pixdoc::testing {

// Deterministic pictures. Colour: R = x, G = y, B = (x + y) / 2 (mod 256).
imaging::PixPtr ColourPicture(int width, int height);
// Bilevel: black where (x / 7 + y / 5) is even, 1 = black.
imaging::PixPtr BilevelPicture(int width, int height);
// Grey ramp: (x * 3 + y) mod 256.
imaging::PixPtr GreyPicture(int width, int height);

struct TiffPage {
  int width = 16;
  int height = 8;
  int bitsPerSample = 8;     // 1, 2, 4, 8, 16
  int samplesPerPixel = 1;   // 1, 3, 4 (4 = CMYK)
  int compression = 1;       // libtiff COMPRESSION_*
  bool palette = false;      // grey levels through a colour map
  bool tiled = false;        // 16 x 16 tiles
  float xResolution = 0;     // 0: no resolution tags
  float yResolution = 0;
  int resolutionUnit = 2;    // RESUNIT_*
};

// Samples follow the pictures above (16-bit samples repeat the 8-bit value
// in both bytes, CMYK is (255-R, 255-G, 255-B, 0)).
void WriteTiff(const std::string& path, const std::vector<TiffPage>& pages);

// Frames of the given sizes with a 4-colour palette; the last frame's colour
// index 3 is transparent.
void WriteGif(const std::string& path, const std::vector<std::pair<int, int>>& frameSizes);

// A lossless JPEG 2000 of the colour picture at `precision` bits
// (16-bit samples: value * 257); jp2 false writes a bare code stream.
void WriteJpeg2000(const std::string& path, int width, int height, int precision, bool jp2);

// A CMYK JPEG (Adobe inverted, as Photoshop writes them) of the colour picture.
void WriteCmykJpeg(const std::string& path, int width, int height);

std::vector<std::uint8_t> ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);

// Peak signal-to-noise ratio in dB over R, G and B of two 32-bit pictures of
// the same size (infinity when identical).
double Psnr(PIX* a, PIX* b);

}  // namespace pixdoc::testing
