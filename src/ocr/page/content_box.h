// The content box of a page: the part that holds ink, with a small margin,
// found from the page's density profiles.
#pragma once

#include "platform/imaging/image_view.h"

namespace pixdoc::ocr {

struct PixelBox {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

// Margin kept around the ink, in pixels (one more pixel is added on each
// side), and the share of white below which a column or row holds ink.
inline constexpr int kContentMargin = 5;
inline constexpr double kBlankRatio = 0.99;

// Finds the content box of the view's bitmap (thresholded at 128), crops the
// bitmap to it and returns it in pixels of the uncropped bitmap. A page
// without ink keeps its whole extent; an empty view, or a failing step,
// gives (0, 0, 0, 0) and leaves the bitmap uncropped.
[[nodiscard]] PixelBox CropToContentBox(imaging::ImageView& view);

}  // namespace pixdoc::ocr
