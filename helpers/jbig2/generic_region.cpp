#include "helpers/jbig2/generic_region.h"

#include "helpers/jbig2/byte_writer.h"
#include "helpers/jbig2/segment_writer.h"

namespace pixdoc::jbig2 {
namespace {

// Context of the typical-prediction flag for template 0 (6.2.5.7).
constexpr uint32_t kTpgdonContext = 0x9B25;

inline uint32_t Pixel(const uint8_t* row, int x) { return (row[x >> 3] >> (7 - (x & 7))) & 1; }

}  // namespace

void EncodeGenericBitmap(MqEncoder& mq, GenericContexts& ctx, const Bitmap& bitmap,
                         bool typical_prediction) {
  const int w = bitmap.Width();
  const int h = bitmap.Height();
  // Rows above the bitmap are white; the padding bytes of Bitmap keep reads
  // up to 4 pixels past the right edge white as well.
  std::vector<uint8_t> white(static_cast<size_t>(bitmap.Stride()), 0);
  ArithContext* cx = ctx.cx.data();
  int ltp = 0;
  for (int y = 0; y < h; ++y) {
    if (typical_prediction) {
      const int same = bitmap.RowEqualsPrevious(y) ? 1 : 0;
      mq.Encode(cx[kTpgdonContext], ltp ^ same);
      ltp = same;
      if (same) continue;
    }
    const uint8_t* r0 = bitmap.Row(y);
    const uint8_t* r1 = y >= 1 ? bitmap.Row(y - 1) : white.data();
    const uint8_t* r2 = y >= 2 ? bitmap.Row(y - 2) : white.data();
    // Bit layout (high to low): row y-2 x-2..x+2, row y-1 x-3..x+3, row y x-4..x-1.
    uint32_t w2 = (Pixel(r2, 0) << 1) | Pixel(r2, 1);
    uint32_t w1 = (Pixel(r1, 0) << 2) | (Pixel(r1, 1) << 1) | Pixel(r1, 2);
    uint32_t w0 = 0;
    for (int x = 0; x < w; ++x) {
      w2 = ((w2 << 1) | Pixel(r2, x + 2)) & 0x1F;
      w1 = ((w1 << 1) | Pixel(r1, x + 3)) & 0x7F;
      const uint32_t context = (w2 << 11) | (w1 << 4) | w0;
      const uint32_t bit = Pixel(r0, x);
      mq.Encode(cx[context], static_cast<int>(bit));
      w0 = ((w0 << 1) | bit) & 0xF;
    }
  }
}

std::vector<uint8_t> EncodeGenericRegionData(const Bitmap& bitmap) {
  MqEncoder mq;
  GenericContexts ctx;
  EncodeGenericBitmap(mq, ctx, bitmap, true);
  return mq.Finish();
}

std::vector<uint8_t> GenericRegionSegmentData(const Bitmap& bitmap, uint32_t x, uint32_t y) {
  ByteWriter d;
  WriteRegionInfo(d, {static_cast<uint32_t>(bitmap.Width()), static_cast<uint32_t>(bitmap.Height()), x, y});
  // MMR off, template 0, typical prediction on.
  d.U8(0x08);
  for (int8_t at : kNominalAt) d.I8(at);
  d.Append(EncodeGenericRegionData(bitmap));
  return d.Take();
}

}  // namespace pixdoc::jbig2
