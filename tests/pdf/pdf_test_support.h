// Fixtures of the PDF tests over the shared helpers of tests/support: images
// made from generated pixels, the same on every machine, and renderings.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/file_contents.h"
#include "tests/support/outside_tools.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/tiff_writer.h"

namespace pdftest {

using pixdoc::testing::HaveTool;
using pixdoc::testing::RasterPage;
using pixdoc::testing::ReadFile;
using pixdoc::testing::RunTool;
using pixdoc::testing::ScratchFolder;
using pixdoc::testing::ToolResult;
using pixdoc::testing::TiffPage;
using pixdoc::testing::WriteFile;
using pixdoc::testing::WriteTiff;
// Pixels, top row first (see tiff_writer.h).
using pixdoc::testing::Raster;

// Patterns of pixels for fixtures.
Raster GreyPattern(int width, int height);
Raster RgbPattern(int width, int height);
Raster CmykPatches(int width, int height);  // white, C, M, Y, K stripes
Raster BilevelPattern(int width, int height);  // 0 = black, 255 = white

// Fixture files.
void WriteJpeg(const std::string& path, const Raster& r, bool progressive, int dpi);
void WritePnm(const std::string& path, const Raster& r);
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
