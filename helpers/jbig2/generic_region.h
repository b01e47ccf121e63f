// Generic region coding (T.88 6.2) with template 0 and the nominal adaptive
// pixels A1 = (3,-1), A2 = (-3,-1), A3 = (2,-2), A4 = (-2,-2).
#pragma once

#include <cstdint>
#include <vector>

#include "helpers/jbig2/bitmap.h"
#include "helpers/jbig2/jbig2_arith.h"

namespace pixdoc::jbig2 {

// The 2^16 contexts of template 0. A symbol dictionary shares one set over
// all its bitmaps; a generic region segment has its own.
struct GenericContexts {
  std::vector<ArithContext> cx = std::vector<ArithContext>(65536, 0);
};

// The nominal AT pixel bytes as they appear in segment headers.
inline constexpr int8_t kNominalAt[8] = {3, -1, -3, -1, 2, -2, -2, -2};

// Codes every pixel of bitmap into mq. With typical prediction (TPGDON) a row
// equal to the row above costs one decision.
void EncodeGenericBitmap(MqEncoder& mq, GenericContexts& ctx, const Bitmap& bitmap,
                         bool typical_prediction);

// A complete arithmetic-coded generic region body (no segment header).
std::vector<uint8_t> EncodeGenericRegionData(const Bitmap& bitmap);

// Data field of an immediate generic region segment (7.4.6) for bitmap
// placed at (x, y) on the page: region information, flags (template 0,
// typical prediction), nominal AT pixels, the coded body.
std::vector<uint8_t> GenericRegionSegmentData(const Bitmap& bitmap, uint32_t x, uint32_t y);

}  // namespace pixdoc::jbig2
