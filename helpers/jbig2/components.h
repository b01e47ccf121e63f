// 8-connected components of a page, each with its own bitmap (only its own
// pixels, even where bounding boxes of neighbours overlap).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "helpers/jbig2/bitmap.h"

namespace pixdoc::jbig2 {

struct Component {
  int x = 0;  // bounding box in page coordinates
  int y = 0;
  int pixels = 0;
  int parts = 1;  // 8-connected pieces (more than one after grouping)
  Bitmap bitmap;
};

// In reading order of their first pixel (top to bottom, left to right).
// Gives up (empty result, *too_many set) beyond max_components components,
// so that a dithered picture does not cost time and memory out of all
// proportion.
[[nodiscard]] std::vector<Component> ExtractComponents(const Bitmap& page,
                                                       size_t max_components = SIZE_MAX,
                                                       bool* too_many = nullptr);

}  // namespace pixdoc::jbig2

namespace pixdoc::jbig2 {

// Joins the pieces of one glyph into one symbol candidate: components whose
// boxes overlap, and a small component (the dot of i or j, an accent, the
// upper stroke of a character) lying over or under a larger one within a
// short gap. Only compression depends on this; every pixel stays where it
// was. Groups larger than max_side in either direction are not formed.
std::vector<Component> GroupGlyphParts(std::vector<Component> components, int max_side);

}  // namespace pixdoc::jbig2
