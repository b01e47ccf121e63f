// Fixtures and outside-tool helpers for the PDF tests. Fixture images are
// made here from generated pixels, the same on every machine.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pdftest {

// A folder that is removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string Path(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Pixels, top row first, `channels` bytes per pixel (1 grey, 3 RGB, 4 CMYK).
struct Raster {
  int width = 0, height = 0, channels = 0;
  std::vector<uint8_t> data;
  uint8_t At(int x, int y, int c) const {
    return data[(size_t(y) * width + x) * channels + c];
  }
};

// Outside programs, started with an argument vector.
bool HaveTool(const std::string& name);
struct ToolResult {
  int status = -1;
  std::string out;
};
ToolResult RunTool(const std::vector<std::string>& argv);

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);

// Patterns of pixels for fixtures.
Raster GreyPattern(int width, int height);
Raster RgbPattern(int width, int height);
Raster CmykPatches(int width, int height);  // white, C, M, Y, K stripes
Raster BilevelPattern(int width, int height);  // 0 = black, 255 = white

// Fixture files.
void WriteJpeg(const std::string& path, const Raster& r, bool progressive, int dpi);
void WritePnm(const std::string& path, const Raster& r);
// photometric: 0 min-is-white, 1 min-is-black, 2 RGB, 3 palette (grey
// levels of r), 4 CMYK (r has 4 channels), 5 RGB with an alpha channel
// (r has 4 channels). compression: libtiff code. rowsPerStrip 0: one strip.
void WriteTiff(const std::string& path, const Raster& r, int photometric, int compression,
               int rowsPerStrip, int dpi, int bitsPerSample = 0, bool lsbFirst = false);
// Group 4 data of a bilevel raster (1 = black), one strip, from libtiff.
std::string G4Data(const Raster& bilevel);
// A JBIG2 file holding one page with one MMR generic region; `randomAccess`
// chooses the file organisation; `withGlobal` adds a page-0 segment;
// `openLength` leaves the region's length open (sequential files only).
std::string Jbig2FromG4(const Raster& bilevel, int dpi, bool randomAccess, bool withGlobal,
                        bool openLength = false);

// Renders one page (1-based) at `dpi` to RGB; empty raster when it fails.
Raster RenderMupdf(const std::string& pdf, int page, int dpi);
Raster RenderPoppler(const std::string& pdf, int page, int dpi);
Raster ReadPnm(const std::string& path);

}  // namespace pdftest
