/*
 * Finds the inked part of a page from its column and row density profiles and crops the view to
 * that part, with a margin around it.
 */
#include "src/ocr/page/content_box.h"

#include <algorithm>
#include <vector>

namespace pixdoc::ocr {
namespace {

// First and last index whose white share is below the blank ratio; -1, -1
// when every line is blank. `black` holds black pixels per line of `length`.
std::pair<int, int> InkSpan(const std::vector<int>& black, int length) {
  int first = -1;
  int last = -1;
  for (int i = 0; i < static_cast<int>(black.size()); ++i) {
    const double white = static_cast<double>(length - black[static_cast<std::size_t>(i)]);
    // A column of a 1000-pixel-high page holds ink when its white count is below 990, that is,
    // when it has more than 10 black pixels.
    if (white < kBlankRatio * length) {
      if (first < 0) first = i;
      last = i;
    }
  }
  return {first, last};
}

}  // namespace

PixelBox CropToContentBox(imaging::ImageView& view) {
  PIX* bitmap = view.Bitmap();
  if (!bitmap) return {};
  const int width = static_cast<int>(pixGetWidth(bitmap));
  const int height = static_cast<int>(pixGetHeight(bitmap));
  if (width <= 0 || height <= 0) return {};
  const std::vector<int> columns = view.ColumnDensity();
  const std::vector<int> rows = view.RowDensity();
  if (static_cast<int>(columns.size()) != width || static_cast<int>(rows.size()) != height) {
    return {};
  }
  const auto [firstColumn, lastColumn] = InkSpan(columns, height);
  const auto [firstRow, lastRow] = InkSpan(rows, width);
  PixelBox box;
  // A side with no ink falls back to the page edge; for example, a first ink column of 40 gives
  // left 35, then 34 after the extra pixel below.
  box.left = firstColumn >= 0 ? firstColumn - kContentMargin : 0;
  box.right = lastColumn >= 0 ? lastColumn + kContentMargin : width;
  box.top = firstRow >= 0 ? firstRow - kContentMargin : 0;
  box.bottom = lastRow >= 0 ? lastRow + kContentMargin : height;
  box.left = std::max(0, box.left - 1);
  box.top = std::max(0, box.top - 1);
  box.right = std::min(width, box.right + 1);
  box.bottom = std::min(height, box.bottom + 1);
  // Cropping is skipped when the box covers the whole page or is empty; the box is still returned
  // in either case.
  if (box.right > box.left && box.bottom > box.top &&
      (box.left != 0 || box.top != 0 || box.right != width || box.bottom != height)) {
    if (!view.Crop(box.left, box.top, box.right - box.left, box.bottom - box.top)) return {};
  }
  return box;
}

}  // namespace pixdoc::ocr
