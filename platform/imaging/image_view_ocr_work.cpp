// The view operations used to prepare a page for recognition.
#include <algorithm>

#include "platform/imaging/frame_codecs.h"
#include "platform/imaging/image_view.h"

namespace pixdoc::imaging {
namespace {

// Makes a 1-bit bitmap for thresholding and counting. A 1-bit input is cloned and shares its data,
// RGB goes through luminance, and other depths go through an 8-bit conversion without a colour
// map. pixThresholdToBinary makes values below the threshold black: at 128, grey 127 turns black
// and grey 128 white. The clamp keeps the threshold within 0..256.
PixPtr Bilevel(PIX* pix, int threshold) {
  if (pixGetDepth(pix) == 1) return PixPtr(pixClone(pix));
  PixPtr grey(pixGetDepth(pix) == 32 ? pixConvertRGBToLuminance(pix) : pixConvertTo8(pix, 0));
  if (!grey) return nullptr;
  return PixPtr(pixThresholdToBinary(grey.get(), std::clamp(threshold, 0, 256)));
}

std::vector<int> ToVector(NUMA* counts) {
  std::vector<int> out;
  if (!counts) return out;
  // Owning the NUMA from here frees it on every return.
  NumaPtr owned(counts);
  const l_int32 n = numaGetCount(counts);
  out.reserve(static_cast<size_t>(n));
  for (l_int32 i = 0; i < n; ++i) {
    l_int32 v = 0;
    numaGetIValue(counts, i, &v);
    out.push_back(v);
  }
  return out;
}

}  // namespace

bool ImageView::ThresholdToBlackWhite(int threshold) {
  if (!bitmap_) return Finish(false);
  PixPtr bw = Bilevel(bitmap_.get(), threshold);
  if (!bw) return Finish(false);
  bitmap_ = std::move(bw);
  return Finish(true);
}

bool ImageView::RemoveIsolatedPixels() {
  // Works only on a 1-bit bitmap, so a grey or colour one must be thresholded first.
  if (!bitmap_ || pixGetDepth(bitmap_.get()) != 1) return Finish(false);
  l_int32 changed = 0;
  // Keeps every 8-connected component larger than one pixel either way.
  PixPtr kept(pixSelectBySize(bitmap_.get(), 2, 2, 8, L_SELECT_IF_EITHER, L_SELECT_IF_GTE,
                              &changed));
  if (!kept) return Finish(false);
  bitmap_ = std::move(kept);
  return Finish(true);
}

bool ImageView::Resample(int width, int height) {
  if (!bitmap_ || width <= 0 || height <= 0) return Finish(false);
  // Scales to exactly width x height, so the aspect ratio changes when the two scale factors
  // differ.
  PixPtr scaled(pixScaleToSize(bitmap_.get(), width, height));
  if (!scaled) return Finish(false);
  bitmap_ = std::move(scaled);
  return Finish(true);
}

bool ImageView::Crop(int x, int y, int width, int height) {
  if (!bitmap_ || width <= 0 || height <= 0) return Finish(false);
  BOX* box = boxCreate(x, y, width, height);
  if (!box) return Finish(false);
  PixPtr clipped(pixClipRectangle(bitmap_.get(), box, nullptr));
  // The box is freed whether or not the clip produced a bitmap.
  boxDestroy(&box);
  if (!clipped) return Finish(false);
  bitmap_ = std::move(clipped);
  return Finish(true);
}

bool ImageView::CopyBitmap(PIX* bitmap) {
  if (!bitmap) return Finish(false);
  PixPtr copy(pixCopy(nullptr, bitmap));
  if (!copy) return Finish(false);
  bitmap_ = std::move(copy);
  // The copy keeps the resolution it carries: a page saved from it must
  // say the same dots per inch, or a recogniser misjudges its glyph sizes.
  if (pixGetXRes(bitmap) > 0 && pixGetYRes(bitmap) > 0) {
    load_.xResolution = pixGetXRes(bitmap);
    load_.yResolution = pixGetYRes(bitmap);
  }
  return Finish(true);
}

bool ImageView::ExtendCanvas(int minWidth, int minHeight) {
  if (!bitmap_) return Finish(false);
  // Only the shortfall is added. For example, a 1000 x 800 bitmap asked for 1200 x 700 gets 200
  // columns on the right and no rows at the bottom.
  const int right = std::max(0, minWidth - static_cast<int>(pixGetWidth(bitmap_.get())));
  const int bottom = std::max(0, minHeight - static_cast<int>(pixGetHeight(bitmap_.get())));
  // The bitmap is already large enough, so it stays the same object.
  if (right == 0 && bottom == 0) return Finish(true);
  PixPtr larger(pixAddBlackOrWhiteBorder(bitmap_.get(), 0, right, 0, bottom, L_GET_WHITE_VAL));
  if (!larger) return Finish(false);
  bitmap_ = std::move(larger);
  return Finish(true);
}

std::vector<int> ImageView::ColumnDensity() const {
  if (!bitmap_) return {};
  // Thresholding at 128 makes a colour bitmap countable. A 1-bit one is counted as it stands, with
  // its 1 bits as the black pixels.
  PixPtr bw = Bilevel(bitmap_.get(), 128);
  return bw ? ToVector(pixCountPixelsByColumn(bw.get())) : std::vector<int>{};
}

std::vector<int> ImageView::RowDensity() const {
  if (!bitmap_) return {};
  PixPtr bw = Bilevel(bitmap_.get(), 128);
  return bw ? ToVector(pixCountPixelsByRow(bw.get(), nullptr)) : std::vector<int>{};
}

}  // namespace pixdoc::imaging
