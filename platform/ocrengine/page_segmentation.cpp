#include "platform/ocrengine/page_segmentation.h"

#include <tesseract/baseapi.h>

#include <algorithm>
#include <vector>

#include "platform/imaging/pix_ptr.h"
#include "platform/ocrengine/engine_error.h"
#include "platform/ocrengine/layout_reader.h"
#include "platform/ocrengine/text_resolution.h"

namespace pixdoc::ocrengine {
namespace {

// Measured on printed pages of all seven languages (bench/ocr): where layout
// analysis reads a page well, its lines cover all of the ink (1.000 for
// every language); where it fails (Korean: whole blocks are taken for
// pictures) they cover 0.42 of a short page and 0.90 of an A4 page. Below
// this share the page is read again as one block.
constexpr double kMinInkCovered = 0.95;
// The single-block reading replaces the automatic one only when it has more
// characters (the Korean A4 page: 780 against 687, all of the true words
// against 83 %), so that a page with real columns, which one block reads
// across with about as many characters, keeps its layout. Only characters
// of words read with some confidence count: read as one block, the rules of
// a form come out as strings of letters ("PTT TTT"), which layout analysis
// takes away as lines.
constexpr double kFallbackGain = 1.05;
constexpr float kCountedConfidence = 50;
// Ruled lines are at least this share of the page's width or height long
// (1/20: 0.4 inch of an A4 page at 300 dpi).
constexpr l_int32 kRuleShare = 20;

// Reads `page` in `mode`; a `resolution` above 0 is told to the recogniser
// in place of the page's own.
OcrLayout ReadOnce(tesseract::TessBaseAPI& api, PIX* page, tesseract::PageSegMode mode,
                   int resolution) {
  api.SetPageSegMode(mode);
  api.SetImage(page);
  if (resolution > 0) api.SetSourceResolution(resolution);
  if (api.Recognize(nullptr) != 0) {
    throw EngineError(EngineErrorKind::RecognitionFailed, "the OCR engine could not read the page");
  }
  return ReadLayout(api);
}

// The box of each line's words. A word's own box can be narrower than its
// ink (the recogniser's boxes of single Chinese characters cut strokes
// off), the span of a line's words is not.
std::vector<WordRect> LineBoxes(const OcrLayout& layout) {
  std::vector<WordRect> lines;
  for (const OcrWord& word : layout.words) {
    if (lines.size() <= static_cast<std::size_t>(word.regionId)) {
      lines.resize(static_cast<std::size_t>(word.regionId) + 1, word.rect);
    }
    WordRect& line = lines[static_cast<std::size_t>(word.regionId)];
    line.left = std::min(line.left, word.rect.left);
    line.top = std::min(line.top, word.rect.top);
    line.right = std::max(line.right, word.rect.right);
    line.bottom = std::max(line.bottom, word.rect.bottom);
  }
  return lines;
}

// The ink of ruled lines: runs of black at least a twentieth of the page's
// width (horizontal) or height (vertical) long, kept by an opening with a
// line of that length. No stroke of a letter is that long.
// The opening is composed of two shorter ones (a line of a few pixels, then
// one of that step), which gives the same pixels as the plain opening with
// a line of about a fifth of the time; where the length has no such
// factors, a length within a few pixels of it is taken. Measured on the
// A4 pages of bench/ocr and the real scans of tests/data/real_scans.
imaging::PixPtr RuledLines(PIX* binary) {
  const l_int32 across = std::max<l_int32>(pixGetWidth(binary) / kRuleShare, 2);
  const l_int32 down = std::max<l_int32>(pixGetHeight(binary) / kRuleShare, 2);
  imaging::PixPtr rules(pixOpenCompBrick(nullptr, binary, across, 1));
  imaging::PixPtr vertical(pixOpenCompBrick(nullptr, binary, 1, down));
  if (!rules || !vertical) return nullptr;
  pixOr(rules.get(), rules.get(), vertical.get());
  return rules;
}

// The share of the binarised page's black pixels that lie inside the lines
// of `layout`; 1 for a page without ink. The rules of a form or a table are
// not text and no line holds them: they are left out, so that a form whose
// text was read in full is not taken for a page read only in part.
double InkCovered(tesseract::TessBaseAPI& api, const OcrLayout& layout) {
  imaging::PixPtr binary(api.GetThresholdedImage());
  if (!binary) return 1.0;
  if (imaging::PixPtr rules = RuledLines(binary.get())) {
    pixSubtract(binary.get(), binary.get(), rules.get());
  }
  l_int32 total = 0;
  pixCountPixels(binary.get(), &total, nullptr);
  if (total == 0) return 1.0;
  imaging::PixPtr words(pixCreateTemplate(binary.get()));
  if (!words) return 1.0;
  for (const WordRect& line : LineBoxes(layout)) {
    pixRasterop(words.get(), line.left, line.top, line.right - line.left, line.bottom - line.top,
                PIX_SET, nullptr, 0, 0);
  }
  pixAnd(words.get(), words.get(), binary.get());
  l_int32 covered = 0;
  pixCountPixels(words.get(), &covered, nullptr);
  return static_cast<double>(covered) / total;
}

}  // namespace

OcrLayout RecognisePage(tesseract::TessBaseAPI& api, PIX* page, Segmentation segmentation) {
  const tesseract::PageSegMode first =
      segmentation == Segmentation::SingleBlock ? tesseract::PSM_SINGLE_BLOCK : tesseract::PSM_AUTO;
  // Layout analysis measures columns, gaps and rules in inches: told a
  // resolution four times too high, it cuts a two-column page into
  // fragments and misreads its words. A page whose text is too small for
  // its tag is read again at a resolution that fits the text.
  int resolution = 0;
  OcrLayout reading = ReadOnce(api, page, first, 0);
  if (const int credible = CredibleResolution(reading, pixGetYRes(page)); credible > 0) {
    resolution = credible;
    reading = ReadOnce(api, page, first, resolution);
  }
  if (segmentation != Segmentation::AutomaticWithFallback ||
      InkCovered(api, reading) >= kMinInkCovered) {
    return reading;
  }
  OcrLayout block = ReadOnce(api, page, tesseract::PSM_SINGLE_BLOCK, resolution);
  if (block.ConfidentChars(kCountedConfidence) >
      kFallbackGain * reading.ConfidentChars(kCountedConfidence)) {
    // Read as one block, no block is vertical: the columns layout analysis
    // found stay known for a reading with a vertical model.
    block.verticalBlocks = std::move(reading.verticalBlocks);
    return block;
  }
  return reading;
}

}  // namespace pixdoc::ocrengine
