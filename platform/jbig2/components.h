// 8-connected components of a page, each with its own bitmap (only its own
// pixels, even where bounding boxes of neighbours overlap).
#pragma once

#include <vector>

#include "bitmap.h"

namespace pixdoc::jbig2 {

struct Component {
  int x = 0;  // bounding box in page coordinates
  int y = 0;
  int pixels = 0;
  Bitmap bitmap;
};

// In reading order of their first pixel (top to bottom, left to right).
std::vector<Component> ExtractComponents(const Bitmap& page);

}  // namespace pixdoc::jbig2
