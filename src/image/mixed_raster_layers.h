// A colour or grey document page split into mixed raster layers: a sharp
// mask of the ink at full resolution, the paper without the ink at a
// reduced resolution, and the colours of the ink as a very small image or a
// single colour. A page that is mostly picture is left whole.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/imaging/pix_ptr.h"

namespace pixdoc {

struct InkColour {
  std::uint8_t r = 0, g = 0, b = 0;
};

// One group of ink drawn through its own mask: either in one colour or with
// a small image of its colours.
struct InkLayer {
  imaging::PixPtr mask;    // 1 bpp at the page's size, 1 = ink of this group
  imaging::PixPtr colours; // reduced by foregroundReduction; null when `ink` serves
  InkColour ink;           // the group's mean colour
};

struct MixedRasterLayers {
  // False when the page looks mostly like a picture; then nothing else is
  // filled in and the page goes the ordinary way.
  bool layered = false;
  // Share of the page (0..1) covered by picture-like texture that is not ink.
  double pictureShare = 0;
  // Every pixel of the page has equal red, green and blue: the background
  // and the ink colours are one grey channel (8 bpp).
  bool grey = false;
  // 1 bpp at the page's size, 1 = ink; null when the page has no ink.
  imaging::PixPtr mask;
  // The ink in at most two groups, coloured ink (a red seal, blue
  // handwriting) first and neutral ink (black or grey print) after it:
  // drawn in this order, dark text stays on top and keeps its colour where
  // a coloured mark lies under it. Together their masks are `mask`.
  std::vector<InkLayer> inks;
  // The paper with the ink filled in from around it, 32 bpp RGB (8 bpp when
  // grey), each pixel covering backgroundReduction² page pixels.
  imaging::PixPtr background;
  int backgroundReduction = 1;
  // Each pixel of an ink group's colour image covers foregroundReduction²
  // page pixels.
  int foregroundReduction = 1;
};

// page: 32 bpp RGB; dpi: its horizontal resolution (sizes the work areas).
// Memory beyond the page itself: two 1 bpp page-sized bitmaps, three rows
// of brightness and the reduced layers. Returns an unlayered result for an
// empty or unusable page; raises nothing but std::bad_alloc.
[[nodiscard]] MixedRasterLayers SeparateLayers(PIX* page, int dpi);

// The reductions the separation uses at a resolution: about 75 dpi for the
// background (3 at 200 dpi, 4 at 300), about 30 dpi for the ink colours.
int BackgroundReductionAt(int dpi);
int ForegroundReductionAt(int dpi);

}  // namespace pixdoc
