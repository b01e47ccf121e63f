// A quick look at a TIFF's first directory that recognises the common case
// of one Group 4 strip, so that such a file goes to the output without
// libtiff's setup (most scanned pages are exactly this).
#pragma once

#include <cstdint>
#include <optional>

#include "helpers/pdflib/image_file.h"

namespace pdflib {

struct SingleStripG4 {
  uint32_t width = 0, height = 0;
  bool minIsBlack = false;
  bool lsbFirst = false;  // FillOrder 2
  uint64_t offset = 0, length = 0;
  double xdpi = 0, ydpi = 0;
};

// The strip when the first directory is plainly one bilevel Group 4 strip;
// nothing for every other TIFF (libtiff then reads it in full).
[[nodiscard]] std::optional<SingleStripG4> FindSingleStripG4(ImageFile& file);

}  // namespace pdflib
