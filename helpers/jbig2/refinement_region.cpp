#include "helpers/jbig2/refinement_region.h"

#include <algorithm>

namespace pixdoc::jbig2 {

void EncodeRefinementBitmap(MqEncoder& mq, RefinementContexts& ctx, const Bitmap& target,
                            const Bitmap& reference, int dx, int dy) {
  // Both bitmaps go into byte grids with a white border, the reference moved
  // into the target's coordinates, so that every context pixel is a plain
  // load: the decoder takes pixels outside either image to be white.
  // Grid column c is x = c - 1; target grid row r is y = r - 1 (rows -1 to
  // h - 1), reference grid row r is y = r - 1 (rows -1 to h).
  const int w = target.Width(), h = target.Height();
  const int gw = w + 2;
  std::vector<uint8_t>& t = ctx.target_grid;
  std::vector<uint8_t>& r = ctx.reference_grid;
  t.assign(static_cast<size_t>(h + 1) * gw, 0);
  r.assign(static_cast<size_t>(h + 2) * gw, 0);
  for (int y = 0; y < h; ++y) {
    uint8_t* row = t.data() + static_cast<size_t>(y + 1) * gw + 1;
    for (int x = 0; x < w; ++x) row[x] = static_cast<uint8_t>(target.Get(x, y));
  }
  // Reference pixel (u, v) lies at target (u + dx, v + dy); only those that
  // fall within x -1..w and y -1..h can be in a context.
  const int v0 = std::max(0, -1 - dy), v1 = std::min(reference.Height(), h + 1 - dy);
  const int u0 = std::max(0, -1 - dx), u1 = std::min(reference.Width(), w + 1 - dx);
  for (int v = v0; v < v1; ++v) {
    uint8_t* row = r.data() + static_cast<size_t>(v + dy + 1) * gw + 1 + dx;
    for (int u = u0; u < u1; ++u) row[u] = static_cast<uint8_t>(reference.Get(u, v));
  }

  ArithContext* cx = ctx.cx.data();
  for (int y = 0; y < h; ++y) {
    const uint8_t* tu = t.data() + static_cast<size_t>(y) * gw + 1;  // target row y - 1
    const uint8_t* tc = tu + gw;                                       // target row y
    const uint8_t* ru = r.data() + static_cast<size_t>(y) * gw + 1;  // reference row y - 1
    const uint8_t* rc = ru + gw;
    const uint8_t* rd = rc + gw;
    for (int x = 0; x < w; ++x) {
      // Bits, low to high: coded image (-1,0), (1,-1), (0,-1), RA1 (-1,-1);
      // reference (1,1), (0,1), (-1,1), (1,0), (0,0), (-1,0), (1,-1), (0,-1),
      // RA2 (-1,-1).
      const uint32_t context =
          static_cast<uint32_t>(tc[x - 1]) | static_cast<uint32_t>(tu[x + 1]) << 1 |
          static_cast<uint32_t>(tu[x]) << 2 | static_cast<uint32_t>(tu[x - 1]) << 3 |
          static_cast<uint32_t>(rd[x + 1]) << 4 | static_cast<uint32_t>(rd[x]) << 5 |
          static_cast<uint32_t>(rd[x - 1]) << 6 | static_cast<uint32_t>(rc[x + 1]) << 7 |
          static_cast<uint32_t>(rc[x]) << 8 | static_cast<uint32_t>(rc[x - 1]) << 9 |
          static_cast<uint32_t>(ru[x + 1]) << 10 | static_cast<uint32_t>(ru[x]) << 11 |
          static_cast<uint32_t>(ru[x - 1]) << 12;
      mq.Encode(cx[context], tc[x]);
    }
  }
}

}  // namespace pixdoc::jbig2
