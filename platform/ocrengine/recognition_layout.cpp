#include "platform/ocrengine/recognition_layout.h"

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/ocrengine/engine_words.h"

namespace pixdoc::ocrengine {
namespace {

// The band of a text line: from the top of its ascenders to the bottom of
// its descenders, around the line's baseline (which may slope with the
// page), as the recogniser estimated them for the line.
class LineBand {
 public:
  explicit LineBand(const tesseract::ResultIterator& it) {
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    if (!it.Baseline(tesseract::RIL_TEXTLINE, &x1, &y1, &x2, &y2)) return;
    float height = 0, descenders = 0, ascenders = 0;
    it.RowAttributes(&height, &descenders, &ascenders);
    if (!(height > 0) || descenders > 0 || descenders <= -height) return;
    known_ = true;
    x1_ = x1, y1_ = y1, x2_ = x2, y2_ = y2;
    above_ = height + descenders;
    below_ = -descenders;
    margin_ = kBandMargin * height;
  }

  [[nodiscard]] double Slope() const {
    return x2_ == x1_ ? 0 : (static_cast<double>(y2_) - y1_) / (static_cast<double>(x2_) - x1_);
  }

  [[nodiscard]] double BaselineAt(double x) const {
    if (x2_ == x1_) return (y1_ + y2_) / 2.0;
    return y1_ + (static_cast<double>(y2_) - y1_) * (x - x1_) / (static_cast<double>(x2_) - x1_);
  }

  // The band's height (ascenders to descenders); 0 when the recogniser
  // gave no estimate for the line.
  [[nodiscard]] double Height() const { return known_ ? above_ + below_ : 0; }

  // A word box's top and bottom kept within the band. The recogniser's box
  // of a word can take in ink of the lines above or below (seen here: the
  // italic words of a footnote twice as high as their line, reaching into
  // the next line), and the text layer sizes a line by its words' boxes.
  // The estimates are loose for scripts without ascenders and descenders
  // (Chinese, Korean), so the band has a margin and rarely cuts there.
  void Clip(WordRect& rect) const {
    if (!known_) return;
    const double base = BaselineAt((rect.left + rect.right) / 2.0);
    const int top = static_cast<int>(std::floor(base - above_ - margin_));
    const int bottom = static_cast<int>(std::ceil(base + below_ + margin_));
    const int newTop = std::max(rect.top, top);
    const int newBottom = std::min(rect.bottom, bottom);
    if (newBottom - newTop < 1) return;  // the box lies outside: keep it
    rect.top = newTop;
    rect.bottom = newBottom;
  }

 private:
  // Share of the line's height allowed beyond the estimated band.
  static constexpr double kBandMargin = 0.25;

  bool known_ = false;
  int x1_ = 0, y1_ = 0, x2_ = 0, y2_ = 0;
  double above_ = 0, below_ = 0, margin_ = 0;
};

// A word that starts this many line heights after the end of the word
// before it begins a stretch of its own. The recogniser reads a row of a
// form or table, and the specks of a stamp beside it, as one line whose
// words lie far apart and at different heights; the text layer sets a
// line's words on one baseline sized by all of them, which put words of
// two such rows one over the other ("I" above "I" came out as "II").
// Words of running text stand a fraction of a line height apart.
constexpr double kStretchGap = 3;

// The height a gap is measured in: the band's, or the line's own box when
// the recogniser gave no band.
double LineHeight(const tesseract::ResultIterator& it, const LineBand& band) {
  if (band.Height() > 0) return band.Height();
  int left = 0, top = 0, right = 0, bottom = 0;
  if (!it.BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom)) return 0;
  return bottom - top;
}

// Whether `word` starts a stretch of its own after `before` on its line.
bool FarApart(const WordRect& before, const WordRect& word, double lineHeight) {
  return lineHeight > 0 && word.left - before.right > kStretchGap * lineHeight;
}

// The box of the block at `it` when layout analysis found its lines running
// top to bottom.
std::optional<WordRect> VerticalBlock(const tesseract::ResultIterator& it) {
  tesseract::Orientation orientation{};
  tesseract::WritingDirection direction{};
  tesseract::TextlineOrder order{};
  float deskew = 0;
  it.Orientation(&orientation, &direction, &order, &deskew);
  if (direction != tesseract::WRITING_DIRECTION_TOP_TO_BOTTOM) return std::nullopt;
  WordRect box;
  if (!it.BoundingBox(tesseract::RIL_BLOCK, &box.left, &box.top, &box.right, &box.bottom)) {
    return std::nullopt;
  }
  return box;
}

// A page scanned crooked has all its lines at about one slope; the lines
// of a straight page lie level, and a slope the recogniser estimates for
// one of its lines (a line of few letters, of a drawing, of misread print)
// is no slope of the page. A page is taken for crooked when the median
// slope of its lines is at least kMinPageSlope (1 degree; below that a
// line's level band takes in little of its neighbours, and the pages of
// the real-scan text tests, which stand up to 0.9 degrees crooked, keep
// their layer as it was) and at most kMaxPageSlope (5 degrees: text turned
// further is diagonal text to an extractor, which reads its words one by
// one, poppler from about 5.7 degrees on). On a crooked page
// every line with a baseline is laid along it, so that no line lies level
// among sloped ones (mupdf then drops the level one's words); a line whose
// own slope lies more than kSlopeAgreement (1 degree) off the page's takes
// the page's. On any other page every line lies on its level band.
constexpr double kMinPageSlope = 0.0175;
constexpr double kMaxPageSlope = 0.09;
constexpr double kSlopeAgreement = 0.0175;

void KeepSlopesOfACrookedPage(std::vector<OcrWord>& words,
                              std::vector<std::pair<int, double>> lineSlopes) {
  double median = 0;
  if (!lineSlopes.empty()) {
    const auto middle = lineSlopes.begin() + static_cast<std::ptrdiff_t>(lineSlopes.size() / 2);
    std::nth_element(lineSlopes.begin(), middle, lineSlopes.end(),
                     [](const auto& a, const auto& b) { return a.second < b.second; });
    median = middle->second;
  }
  const bool crooked = std::abs(median) >= kMinPageSlope && std::abs(median) <= kMaxPageSlope;
  for (OcrWord& word : words) {
    if (!word.sloped) continue;
    if (!crooked) {
      word.sloped = false;
      word.slope = 0;
      word.baseline = 0;
    } else if (std::abs(word.slope - median) > kSlopeAgreement) {
      word.slope = median;
    }
  }
}

// The word the iterator stands at, with its text, its box clipped to its
// line's band, its confidence and its line's slope; none for a blank word or
// one without a box. Its line and block are the caller's to number.
std::optional<OcrWord> WordAt(const tesseract::ResultIterator& it,
                              const std::optional<LineBand>& band) {
  TessText text(it.GetUTF8Text(tesseract::RIL_WORD));
  if (!text || IsBlankText(text.get())) return std::nullopt;
  OcrWord word;
  if (!it.BoundingBox(tesseract::RIL_WORD, &word.rect.left, &word.rect.top, &word.rect.right,
                      &word.rect.bottom)) {
    return std::nullopt;
  }
  if (band) band->Clip(word.rect);
  word.text = text.get();
  word.confidence = it.Confidence(tesseract::RIL_WORD);
  if (band && band->Height() > 0) {
    word.sloped = true;  // for now: KeepSlopesOfACrookedPage decides
    word.slope = band->Slope();
    word.baseline = band->BaselineAt(word.rect.left);
  }
  return word;
}

}  // namespace


OcrLayout ReadLayout(tesseract::TessBaseAPI& api) {
  OcrLayout layout;
  TessText pageText(api.GetUTF8Text());
  if (pageText) layout.text = pageText.get();

  std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
  if (!it) return layout;
  int block = -1;
  int line = -1;
  bool blockHasWord = false;
  bool lineHasWord = false;
  std::vector<std::pair<int, double>> lineSlopes;  // line, its baseline's slope
  std::optional<LineBand> band;
  double lineHeight = 0;
  do {
    if (it->IsAtBeginningOf(tesseract::RIL_BLOCK)) {
      blockHasWord = false;
      if (std::optional<WordRect> box = VerticalBlock(*it)) layout.verticalBlocks.push_back(*box);
    }
    if (it->IsAtBeginningOf(tesseract::RIL_TEXTLINE)) {
      lineHasWord = false;
      band.emplace(*it);
      lineHeight = LineHeight(*it, *band);
    }
    std::optional<OcrWord> read = WordAt(*it, band);
    if (!read) continue;
    OcrWord& word = *read;
    if (!blockHasWord) {
      ++block;
      blockHasWord = true;
    }
    if (!lineHasWord || FarApart(layout.words.back().rect, word.rect, lineHeight)) {
      ++line;
      lineHasWord = true;
    } else {
      word.blanksBefore = it->BlanksBeforeWord();
    }
    word.lineId = block;
    word.regionId = line;
    if (band && band->Height() > 0 && (lineSlopes.empty() || lineSlopes.back().first != line)) {
      lineSlopes.emplace_back(line, band->Slope());
    }
    layout.words.push_back(std::move(word));
  } while (it->Next(tesseract::RIL_WORD));
  EndWordsAtTheNextWord(layout.words, WordsRun::AcrossLines);
  KeepSlopesOfACrookedPage(layout.words, lineSlopes);
  return layout;
}

}  // namespace pixdoc::ocrengine
