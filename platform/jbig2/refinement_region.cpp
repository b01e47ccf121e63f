#include "refinement_region.h"

namespace pixdoc::jbig2 {

void EncodeRefinementBitmap(MqEncoder& mq, RefinementContexts& ctx, const Bitmap& target,
                            const Bitmap& reference, int dx, int dy) {
  // Bitmap::Get is white outside the bitmap, as the decoder takes pixels
  // outside either image to be. Glyphs are small; clarity wins over speed.
  ArithContext* cx = ctx.cx.data();
  for (int y = 0; y < target.Height(); ++y) {
    const int ry = y - dy;
    for (int x = 0; x < target.Width(); ++x) {
      const int rx = x - dx;
      // Bits, low to high: coded image (-1,0), (1,-1), (0,-1), RA1 (-1,-1);
      // reference (1,1), (0,1), (-1,1), (1,0), (0,0), (-1,0), (1,-1), (0,-1),
      // RA2 (-1,-1).
      const uint32_t context =
          static_cast<uint32_t>(target.Get(x - 1, y)) |
          static_cast<uint32_t>(target.Get(x + 1, y - 1)) << 1 |
          static_cast<uint32_t>(target.Get(x, y - 1)) << 2 |
          static_cast<uint32_t>(target.Get(x - 1, y - 1)) << 3 |
          static_cast<uint32_t>(reference.Get(rx + 1, ry + 1)) << 4 |
          static_cast<uint32_t>(reference.Get(rx, ry + 1)) << 5 |
          static_cast<uint32_t>(reference.Get(rx - 1, ry + 1)) << 6 |
          static_cast<uint32_t>(reference.Get(rx + 1, ry)) << 7 |
          static_cast<uint32_t>(reference.Get(rx, ry)) << 8 |
          static_cast<uint32_t>(reference.Get(rx - 1, ry)) << 9 |
          static_cast<uint32_t>(reference.Get(rx + 1, ry - 1)) << 10 |
          static_cast<uint32_t>(reference.Get(rx, ry - 1)) << 11 |
          static_cast<uint32_t>(reference.Get(rx - 1, ry - 1)) << 12;
      mq.Encode(cx[context], target.Get(x, y));
    }
  }
}

}  // namespace pixdoc::jbig2
