/*
 * Turns per-cell colour sums into means, fills cells that got no samples from ever coarser halved
 * planes, and renders a plane as a Leptonica image.
 */
#include "src/image/colour_plane.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace pixdoc {

// std::lround returns long, hence the long bounds; 255.6 rounds to 256 and clamps to 255.
l_uint32 ClampByte(float v) { return static_cast<l_uint32>(std::clamp(std::lround(v), 0L, 255L)); }

void ColourPlane::Normalise() {
  for (std::size_t i = 0; i < colour.size(); ++i) {
    // Empty cells keep weight 0 so FillUnknown can find them; every other cell becomes a mean of
    // weight 1.
    if (weight[i] > 0) {
      colour[i].r /= weight[i];
      colour[i].g /= weight[i];
      colour[i].b /= weight[i];
      weight[i] = 1;
    }
  }
}

void FillUnknown(ColourPlane& plane) {
  bool holes = false;
  for (float w : plane.weight) holes = holes || w == 0;
  // Ends when no holes remain or at one cell; a 1x1 plane that is empty stays empty.
  if (!holes || (plane.width <= 1 && plane.height <= 1)) return;
  // A coarse cell covers up to 2x2 cells, odd sides rounding up: 5x3 gives 3x2.
  ColourPlane coarse((plane.width + 1) / 2, (plane.height + 1) / 2);
  for (int y = 0; y < plane.height; ++y) {
    for (int x = 0; x < plane.width; ++x) {
      const std::size_t i = plane.At(x, y);
      if (plane.weight[i] == 0) continue;
      const std::size_t c = coarse.At(x / 2, y / 2);
      coarse.colour[c].r += plane.colour[i].r;
      coarse.colour[c].g += plane.colour[i].g;
      coarse.colour[c].b += plane.colour[i].b;
      coarse.weight[c] += 1;
    }
  }
  // The coarse level is filled recursively before it is read, so a hole whose 2x2 block had no
  // samples still gets a value.
  coarse.Normalise();
  FillUnknown(coarse);
  for (int y = 0; y < plane.height; ++y) {
    for (int x = 0; x < plane.width; ++x) {
      const std::size_t i = plane.At(x, y);
      if (plane.weight[i] != 0) continue;
      plane.colour[i] = coarse.colour[coarse.At(x / 2, y / 2)];
      plane.weight[i] = 1;
    }
  }
}

imaging::PixPtr PlaneToPix(const ColourPlane& plane, bool grey) {
  imaging::PixPtr pix(pixCreate(plane.width, plane.height, grey ? 8 : 32));
  if (!pix) throw std::bad_alloc();
  for (int y = 0; y < plane.height; ++y) {
    // Rows are reached through words per line, because Leptonica pads each row.
    l_uint32* line = pixGetData(pix.get()) + std::size_t(y) * pixGetWpl(pix.get());
    for (int x = 0; x < plane.width; ++x) {
      const Rgb& c = plane.colour[plane.At(x, y)];
      if (grey) {
        SET_DATA_BYTE(line, x, ClampByte(c.g));
      } else {
        line[x] = (ClampByte(c.r) << L_RED_SHIFT) | (ClampByte(c.g) << L_GREEN_SHIFT) |
                  (ClampByte(c.b) << L_BLUE_SHIFT);
      }
    }
  }
  return pix;
}

}  // namespace pixdoc
