// The one writer of TIFF fixtures: every page kind the readers and the PDF
// library meet (bilevel in any fax coding and fill order, grey, palette,
// RGB with or without alpha, CMYK, 16-bit, strips or tiles, any
// resolution), written with libtiff so the bytes are the same everywhere.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pixdoc::testing {

// Pixels, top row first, `channels` bytes per pixel (1 grey, 3 RGB, 4 CMYK
// or RGB with alpha). Bilevel pictures are grey: below 128 is black.
struct Raster {
  int width = 0, height = 0, channels = 0;
  std::vector<uint8_t> data;
  uint8_t At(int x, int y, int c) const { return data[(size_t(y) * width + x) * channels + c]; }
};

struct TiffPage {
  int width = 16;
  int height = 8;
  int bitsPerSample = 8;     // 1, 2, 4, 8, 16
  int samplesPerPixel = 1;   // 1, 3, 4 (CMYK, or RGB with alpha)
  int compression = 1;       // libtiff COMPRESSION_*
  bool palette = false;      // 1-sample values through a colour map
  bool tiled = false;        // 16 x 16 tiles
  float xResolution = 0;     // 0: no resolution tags
  float yResolution = 0;
  int resolutionUnit = 2;    // RESUNIT_*
  // The picture stored; nullptr: the generated picture described below.
  // Must outlive the WriteTiff call.
  const Raster* pixels = nullptr;
  // libtiff PHOTOMETRIC_*; -1 chooses from the samples (1-bit: min-is-white).
  // The picture stays the same whichever is chosen: a min-is-black bilevel
  // page stores black as 0.
  int photometric = -1;
  bool alpha = false;        // the 4th sample is unassociated alpha (RGB)
  int rowsPerStrip = 0;      // 0: one strip
  bool lsbFirst = false;     // fill order least significant bit first
  // Red, green and blue entries of the colour map (3 x 2^bits, 16-bit);
  // empty: a grey ramp.
  std::vector<uint16_t> colourMap;
  // The file is BigTIFF (64-bit offsets); the first page decides for the file.
  bool bigTiff = false;
};

// Generated pictures: colour samples are R = x, G = y, B = (x + y) / 2
// (mod 256); 16-bit samples repeat the 8-bit value in both bytes; CMYK is
// (255-R, 255-G, 255-B, 0); grey is (x * 3 + y) mod 256; bilevel is black
// where (x / 7 + y / 5) is even.
void WriteTiff(const std::string& path, const std::vector<TiffPage>& pages);

// A generated page of the given layout as scanners write it: Group 4 for
// 1 bit per sample, else LZW; `dpi` 0 writes no resolution tags.
[[nodiscard]] TiffPage GeneratedPage(int bitsPerSample, int samplesPerPixel, int width, int height,
                                     float dpi = 0);

// A page storing `pixels` at `dpi`: 1 bit per sample for the fax codings,
// else 8; the samples and the photometric follow the raster.
[[nodiscard]] TiffPage RasterPage(const Raster& pixels, int compression, float dpi);

}  // namespace pixdoc::testing
