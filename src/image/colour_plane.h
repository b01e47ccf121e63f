// A reduced plane of colours for the layers of a page: sums of the page's
// pixels per cell, their means, and the cells that none fell into filled
// from the nearest known ones.
#pragma once

#include <leptonica/allheaders.h>

#include <cstddef>
#include <vector>

#include "platform/imaging/pix_ptr.h"

namespace pixdoc {

struct Rgb {
  float r = 0, g = 0, b = 0;
};

// Luminance in levels of 255 (ITU-R BT.601 weights).
inline int Luminance(int r, int g, int b) { return (77 * r + 150 * g + 29 * b + 128) >> 8; }
inline float Luminance(const Rgb& c) { return 0.299f * c.r + 0.587f * c.g + 0.114f * c.b; }

inline void Unpack(l_uint32 pixel, int& r, int& g, int& b) {
  r = static_cast<int>(pixel >> L_RED_SHIFT) & 0xff;
  g = static_cast<int>(pixel >> L_GREEN_SHIFT) & 0xff;
  b = static_cast<int>(pixel >> L_BLUE_SHIFT) & 0xff;
}

// Rounds to a byte, clamped to 0..255.
l_uint32 ClampByte(float v);

// A plane of colour sums and weights; after Normalise, colours and
// 1 (known) or 0 (to be filled).
struct ColourPlane {
  int width = 0, height = 0;
  std::vector<Rgb> colour;
  std::vector<float> weight;

  ColourPlane(int w, int h)
      : width(w), height(h), colour(std::size_t(w) * h), weight(std::size_t(w) * h) {}
  // The plane of a page `w` x `h` reduced by `reduction` (a cell per
  // reduction x reduction pixels, the last ones partial).
  static ColourPlane Reduced(int w, int h, int reduction) {
    return {(w + reduction - 1) / reduction, (h + reduction - 1) / reduction};
  }
  // Whether any pixel was added.
  [[nodiscard]] bool AnyAdded() const {
    for (float w : weight) {
      if (w > 0) return true;
    }
    return false;
  }
  [[nodiscard]] std::size_t At(int x, int y) const { return std::size_t(y) * width + x; }
  void Add(std::size_t i, int r, int g, int b) {
    colour[i].r += r;
    colour[i].g += g;
    colour[i].b += b;
    weight[i] += 1;
  }
  void Normalise();
};

// Fills the unknown cells of a normalised plane from a pyramid of its
// known ones: each level halves the one below and averages what is known,
// so a hole takes the colour of the nearest known area at its scale.
void FillUnknown(ColourPlane& plane);

// The plane as an image: 32 bpp RGB, or 8 bpp of its green channel when
// `grey`. Raises std::bad_alloc when the image cannot be made.
[[nodiscard]] imaging::PixPtr PlaneToPix(const ColourPlane& plane, bool grey);

}  // namespace pixdoc
