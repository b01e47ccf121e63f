// Generic refinement coding (T.88 6.3) with template 0 and the nominal
// adaptive pixels RA1 = RA2 = (-1,-1), without typical prediction (a text
// region's refinements never use it).
//
// A bitmap is coded pixel by pixel against a reference bitmap: every pixel's
// context is its four coded neighbours (up-left, up, up-right, left) and the
// 3x3 neighbourhood of the corresponding reference pixel. A glyph that is
// close to its reference costs little more than its differing edge pixels.
#pragma once

#include <cstdint>
#include <vector>

#include "helpers/jbig2/bitmap.h"
#include "helpers/jbig2/jbig2_arith.h"

namespace pixdoc::jbig2 {

// The 2^13 contexts of template 0; a text region shares one set over all
// its refined instances. The pixel grids are scratch space reused from one
// bitmap to the next.
struct RefinementContexts {
  std::vector<ArithContext> cx = std::vector<ArithContext>(8192, 0);
  std::vector<uint8_t> target_grid, reference_grid;
};

// The nominal adaptive pixel bytes (RA1x, RA1y, RA2x, RA2y) as they appear
// in a text region segment header.
inline constexpr int8_t kNominalRefinementAt[4] = {-1, -1, -1, -1};

// Codes every pixel of target into mq. The reference lies with its top-left
// corner at (dx, dy) in target's coordinates: target pixel (x, y)
// corresponds to reference pixel (x - dx, y - dy) (GRREFERENCEDX/DY).
void EncodeRefinementBitmap(MqEncoder& mq, RefinementContexts& ctx, const Bitmap& target,
                            const Bitmap& reference, int dx, int dy);

}  // namespace pixdoc::jbig2
