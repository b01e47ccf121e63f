// The text layer of a vertical column (Chinese, Japanese, Korean set top to
// bottom): the column's words shown with a vertical font, each character
// upright, one under the other, so that text extractors read the column
// top to bottom and join its characters without blanks.
#pragma once

#include <cstddef>
#include <vector>

#include "src/ocr/layout/layout_words.h"
#include "src/pdf/pdflib_binding.h"

namespace pixdoc::ocr {

struct ColumnPlacement {
  double pointsPerPixelX = 1;
  double pointsPerPixelY = 1;
  int areaLeft = 0;
  int areaTop = 0;
  int pageHeight = 0;  // points
};

// Shows words[begin, end), one column, with `verticalFont` (loaded with
// "vertical=true"), all in one size: the column's mean character pitch,
// the glyphs as wide as the column. The words follow each other without a
// gap; a word far from where the ones before it got to starts again at its
// own top, and a blank between two words (Korean) becomes a gap.
// `scaling` is the page's horizontal scaling as last set; it is kept up to
// date.
void PlaceVerticalColumn(const PdfEntryPoints& api, PdfHandle p, int verticalFont,
                         const std::vector<PlacedWord>& words, std::size_t begin, std::size_t end,
                         const ColumnPlacement& where, double& scaling);

}  // namespace pixdoc::ocr
