// The searchable text layer of a page: the words of an OCR layout document
// written over the page image, invisible (text rendering mode 3) or in red.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "src/ocr/layout/layout_document.h"
#include "src/ocr/layout/layout_words.h"
#include "src/ocr/layout/word_joining.h"
#include "src/pdf/pdflib_binding.h"

namespace pixdoc::ocr {

enum class TextPlacement {
  // Each word stretched (horizontal scaling) so that its glyphs span its
  // box; a word joined to the next without a blank (Chinese, Japanese)
  // stretched up to the next word's start, so that text extractors insert
  // no space; a word followed by a blank gets a space character that fills
  // the gap; baseline and font size from the line (the region).
  Fitted,
  // Every word at its left edge minus 1 point in the font's own widths, the
  // baseline 1 point above its region's bottom edge, no space characters.
  Classic,
};

// Places the words of `document` on the open page of `p`: one font, "Batang"
// for language index 3 (Korean) and "宋体" for every other, encoding
// "unicode"; invisible unless `red`. In the fitted placement the regions of
// words marked Vertical are columns: they are shown with the same font
// loaded for vertical writing (PlaceVerticalColumn), which a page without
// such words never loads. `resolution` and `verticalResolution`
// are the resolutions in dots per inch the image was placed at (a fax page
// has two different ones): left edges and widths are measured with the
// first, baselines and font sizes with the second. `pageHeight` is the page
// height in points.
// Word text goes to the library as UTF-8, so no character is lost.
// Raises pixdoc::Error: "pdf字体加载失败!" + font name when the font is not
// found; "图像分辨率无效!" + value for a resolution of 0 or less; the
// reader's "OCR文档数据无效!" for a document it cannot read. A document
// without Area adds nothing.
void PlaceOcrTextLayer(PdfHandle p, const LayoutDocument& document, std::uint8_t languageIndex,
                       bool red, int resolution, int verticalResolution, int pageHeight,
                       TextPlacement placement = TextPlacement::Fitted);

// The same through the given entry points instead of the loaded library's.
void PlaceOcrTextLayer(const PdfEntryPoints& api, PdfHandle p, const LayoutDocument& document,
                       std::uint8_t languageIndex, bool red, int resolution,
                       int verticalResolution, int pageHeight,
                       TextPlacement placement = TextPlacement::Fitted);

// The font that carries the text of a language index.
[[nodiscard]] const char* TextLayerFontName(std::uint8_t languageIndex);

// A region's vertical extent in source pixels.
struct RegionSpan {
  int height = 0;
  int top = 0;
  int bottom = 0;
};

// The extent of region `regionId` over `words` in order: words of lower
// regions are passed over and the scan stops at the first word of a higher
// region, so only the words of the region that stand before any higher
// region count (in a document written in region order, all of them).
// A region without words gives top 2147483647, bottom 0.
[[nodiscard]] RegionSpan RegionExtent(const std::vector<PlacedWord>& words, int regionId);

}  // namespace pixdoc::ocr
