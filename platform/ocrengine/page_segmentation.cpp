#include "platform/ocrengine/page_segmentation.h"

#include <tesseract/baseapi.h>

#include <algorithm>
#include <vector>

#include "platform/imaging/pix_ptr.h"
#include "platform/ocrengine/engine_error.h"
#include "platform/ocrengine/recognition_layout.h"
#include "platform/ocrengine/text_resolution.h"

namespace pixdoc::ocrengine {
namespace {

// Measured on printed pages of all seven languages (bench/ocr): where layout
// analysis reads a page well, its lines cover all of the ink (1.000 for
// every language); where it fails (Korean with the engine's default layout:
// lines taken for vertical text or a table) they cover 0.42 of a short page
// and 0.89 of an A4 page. Below this share the ink left unread is looked at.
constexpr double kMinInkCovered = 0.95;
// The single-block reading replaces the automatic one only when it has more
// characters (that Korean A4 page: 780 against 687, all of the true words
// against 83 %), so that a page with real columns, which one block reads
// across with about as many characters, keeps its layout. Only characters
// of words read with some confidence count: read as one block, the rules of
// a form come out as strings of letters ("PTT TTT"), which layout analysis
// takes away as lines. The unread parts of a page (below) must add as many
// to count as text: read alone, the specks and edges of a picture still
// give short strings read with confidence ("{_", "| =").
constexpr double kFallbackGain = 1.05;
constexpr float kCountedConfidence = 50;
// Unread ink in at most this many parts of the page, covering at most a
// fourth of it, is read part by part; more is read as one block. Parts are
// grown from the unread ink by a line's height, at least this many pixels.
constexpr std::size_t kMaxParts = 24;
constexpr long long kMaxPartsShare = 4;
constexpr l_int32 kMinGrowth = 8;
// Ruled lines are at least this share of the page's width or height long
// (1/20: 0.4 inch of an A4 page at 300 dpi).
constexpr l_int32 kRuleShare = 20;

// Reads `page` in `mode`, the recogniser told `resolution` in place of the
// page's own; 0 has the recogniser estimate it from the text.
OcrLayout ReadOnce(tesseract::TessBaseAPI& api, PIX* page, tesseract::PageSegMode mode,
                   int resolution) {
  api.SetPageSegMode(mode);
  api.SetImage(page);
  api.SetSourceResolution(resolution);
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
// a comb of that step), which keeps the same pixels as the plain opening in
// about a fifth of the time (the A4 pages of bench/ocr and the real scans
// of tests/data/real_scans); where the length has no such factors, a length
// within a few pixels of it is taken.
imaging::PixPtr RuledLines(PIX* binary) {
  const l_int32 across = std::max<l_int32>(pixGetWidth(binary) / kRuleShare, 2);
  const l_int32 down = std::max<l_int32>(pixGetHeight(binary) / kRuleShare, 2);
  imaging::PixPtr rules(pixOpenCompBrick(nullptr, binary, across, 1));
  imaging::PixPtr vertical(pixOpenCompBrick(nullptr, binary, 1, down));
  if (!rules || !vertical) return nullptr;
  pixOr(rules.get(), rules.get(), vertical.get());
  return rules;
}

// The binarised page's ink that no line of a reading holds.
struct UnreadInk {
  // The share of the ink (ruled lines left out) inside the lines; 1 for a
  // page without ink.
  double covered = 1.0;
  imaging::PixPtr unread;  // the rest of the ink; empty when none is left
};

// The ink of the last reading's page outside the lines of `layout`. The
// rules of a form or a table are not text and no line holds them: they are
// left out, so that a form whose text was read in full is not taken for a
// page read only in part.
UnreadInk FindUnreadInk(tesseract::TessBaseAPI& api, const OcrLayout& layout) {
  UnreadInk ink;
  imaging::PixPtr binary(api.GetThresholdedImage());
  if (!binary) return ink;
  if (imaging::PixPtr rules = RuledLines(binary.get())) {
    pixSubtract(binary.get(), binary.get(), rules.get());
  }
  l_int32 total = 0;
  pixCountPixels(binary.get(), &total, nullptr);
  if (total == 0) return ink;
  imaging::PixPtr words(pixCreateTemplate(binary.get()));
  if (!words) return ink;
  for (const WordRect& line : LineBoxes(layout)) {
    pixRasterop(words.get(), line.left, line.top, line.right - line.left, line.bottom - line.top,
                PIX_SET, nullptr, 0, 0);
  }
  pixAnd(words.get(), words.get(), binary.get());
  l_int32 covered = 0;
  pixCountPixels(words.get(), &covered, nullptr);
  ink.covered = static_cast<double>(covered) / total;
  if (covered < total) {
    pixSubtract(binary.get(), binary.get(), words.get());
    ink.unread = std::move(binary);
  }
  return ink;
}

// The median height of the lines of `layout`; 0 without lines.
int MedianLineHeight(const std::vector<WordRect>& lines) {
  std::vector<int> heights;
  heights.reserve(lines.size());
  for (const WordRect& line : lines) heights.push_back(line.bottom - line.top);
  if (heights.empty()) return 0;
  std::nth_element(heights.begin(), heights.begin() + heights.size() / 2, heights.end());
  return heights[heights.size() / 2];
}

// The parts of the page the unread ink lies in: the ink closed with a
// square of a line's height joins the letters of a line and the lines of a
// paragraph into one part, with a margin of half that around it. Specks
// smaller than half a line each way are no text and are left alone.
std::vector<WordRect> UnreadParts(PIX* unread, int lineHeight) {
  std::vector<WordRect> parts;
  const l_int32 grow = std::max(lineHeight, kMinGrowth);
  imaging::PixPtr closed(pixCloseSafeCompBrick(nullptr, unread, grow, grow));
  if (!closed) return parts;
  const imaging::BoxaPtr found(pixConnComp(closed.get(), nullptr, 8));
  if (!found) return parts;
  const l_int32 width = pixGetWidth(unread);
  const l_int32 height = pixGetHeight(unread);
  for (l_int32 i = 0; i < boxaGetCount(found.get()); ++i) {
    l_int32 x = 0, y = 0, w = 0, h = 0;
    boxaGetBoxGeometry(found.get(), i, &x, &y, &w, &h);
    if (2 * w < grow || 2 * h < grow) continue;
    WordRect part;
    part.left = std::max(0, x - grow / 2);
    part.top = std::max(0, y - grow / 2);
    part.right = std::min(width, x + w + grow / 2);
    part.bottom = std::min(height, y + h + grow / 2);
    parts.push_back(part);
  }
  std::sort(parts.begin(), parts.end(), [](const WordRect& a, const WordRect& b) {
    return a.top != b.top ? a.top < b.top : a.left < b.left;
  });
  return parts;
}

long long Area(const WordRect& rect) {
  return static_cast<long long>(rect.right - rect.left) * (rect.bottom - rect.top);
}

// Whether most of `word` lies inside one of `lines`: read already.
bool InsideALine(const WordRect& word, const std::vector<WordRect>& lines) {
  for (const WordRect& line : lines) {
    const int w = std::min(word.right, line.right) - std::max(word.left, line.left);
    const int h = std::min(word.bottom, line.bottom) - std::max(word.top, line.top);
    if (w > 0 && h > 0 && 2LL * w * h > Area(word)) return true;
  }
  return false;
}

// The characters read with confidence in `parts` of the page (pixels of
// the image the last reading was given), each read as one block, outside
// the lines of `reading`. A part whose reading is not text for the most
// part (less than half of its characters read with confidence: a picture,
// a stamp, a drawing) counts nothing.
int ConfidentCharsInParts(tesseract::TessBaseAPI& api, const OcrLayout& reading,
                          const std::vector<WordRect>& parts) {
  const std::vector<WordRect> lines = LineBoxes(reading);
  int count = 0;
  api.SetPageSegMode(tesseract::PSM_SINGLE_BLOCK);
  for (const WordRect& part : parts) {
    api.SetRectangle(part.left, part.top, part.right - part.left, part.bottom - part.top);
    if (api.Recognize(nullptr) != 0) {
      throw EngineError(EngineErrorKind::RecognitionFailed,
                        "the OCR engine could not read the page");
    }
    OcrLayout read = ReadLayout(api);
    if (2 * read.ConfidentChars(kCountedConfidence) < read.NumChars()) continue;
    std::erase_if(read.words, [&](const OcrWord& word) { return InsideALine(word.rect, lines); });
    count += read.ConfidentChars(kCountedConfidence);
  }
  return count;
}

}  // namespace

OcrLayout RecognisePage(tesseract::TessBaseAPI& api, PIX* page, Segmentation segmentation) {
  const tesseract::PageSegMode first =
      segmentation == Segmentation::SingleBlock ? tesseract::PSM_SINGLE_BLOCK : tesseract::PSM_AUTO;
  // Layout analysis measures columns, gaps and rules in inches: told a
  // resolution four times too high, it cuts a two-column page into
  // fragments and misreads its words. A page whose text is too small for
  // its tag is read again at a resolution that fits the text.
  // A page without a resolution of its own (or with a screen's) is read at
  // the resolution its text implies.
  // The reading at the credible resolution is kept when it reads more
  // characters confidently, as it does where the tag misled layout
  // analysis; a text whose sizes only look unusual keeps the first one.
  int resolution = RecognitionResolution(pixGetYRes(page));
  OcrLayout reading = ReadOnce(api, page, first, resolution);
  if (const int credible = CredibleResolution(reading, resolution); credible > 0) {
    OcrLayout again = ReadOnce(api, page, first, credible);
    if (again.ConfidentChars(kCountedConfidence) > reading.ConfidentChars(kCountedConfidence)) {
      resolution = credible;
      reading = std::move(again);
    } else {
      // What is read of the page afterwards is read at the kept reading's
      // resolution.
      api.SetSourceResolution(resolution);
    }
  }
  if (segmentation != Segmentation::AutomaticWithFallback) return reading;
  // A grey or colour page keeps the reading of layout analysis. Its
  // binarised copy holds ink that is no text (the dark ground of a page, the
  // shadow of its edges and binding, a cut-off neighbouring column), and
  // read as one block those parts give strings read with confidence: on
  // the grey scan of an article fragment (tests/data/real_scans/w91frag.jpg)
  // the block reading replaced the layout's and ran its two columns into
  // each other, 0.83 of the words against all of them.
  if (pixGetDepth(page) != 1) return reading;
  const UnreadInk ink = FindUnreadInk(api, reading);
  if (ink.covered >= kMinInkCovered || !ink.unread) return reading;
  // The unread ink is read first where it lies, part by part, when it lies
  // in a few parts of the page. Mostly it is no text (a picture, a stamp,
  // specks: the real scans of the tests that come here), and the parts then
  // add few characters: the page keeps its reading and is not read a
  // second time.
  const std::vector<WordRect> parts =
      UnreadParts(ink.unread.get(), MedianLineHeight(LineBoxes(reading)));
  long long partsArea = 0;
  for (const WordRect& part : parts) partsArea += Area(part);
  const long long pageArea =
      static_cast<long long>(pixGetWidth(ink.unread.get())) * pixGetHeight(ink.unread.get());
  const int confident = reading.ConfidentChars(kCountedConfidence);
  if (parts.size() <= kMaxParts && partsArea * kMaxPartsShare <= pageArea &&
      ConfidentCharsInParts(api, reading, parts) <= (kFallbackGain - 1) * confident) {
    return reading;
  }
  // Text was left unread, or the unread ink lies all over the page: the
  // page is read again as one block. Layout analysis can also misread what
  // it did read (Korean lines taken for vertical text and read turned),
  // which the one block mends and a reading of the unread parts alone
  // would not.
  OcrLayout block = ReadOnce(api, page, tesseract::PSM_SINGLE_BLOCK, resolution);
  if (block.ConfidentChars(kCountedConfidence) > kFallbackGain * confident) {
    // Read as one block, no block is vertical: the columns layout analysis
    // found stay known for a reading with a vertical model.
    block.verticalBlocks = std::move(reading.verticalBlocks);
    return block;
  }
  return reading;
}

}  // namespace pixdoc::ocrengine
