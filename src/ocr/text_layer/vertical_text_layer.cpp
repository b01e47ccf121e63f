#include "src/ocr/text_layer/vertical_text_layer.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

#include "platform/os/message_pump.h"
#include "src/ocr/layout/word_joining.h"
#include "src/ocr/text_layer/text_layer_limits.h"

namespace pixdoc::ocr {
namespace {

// The smallest font size (points) a column's character is given (a line's
// words keep to a larger one, text_layer.cpp).
constexpr double kMinFontSize = 1;
// How far (in characters) a word may start from where the characters
// before it in the column have got to and still follow them directly.
constexpr double kRunTolerance = 3;
// The least gap (in characters) that stands for a blank between two words.
constexpr double kBlankGap = 0.5;
// Words needed for a column's pitch to be their median step.
constexpr std::size_t kFewestSteps = 3;

int CodePoints(const std::string& text) {
  int count = 0;
  for (const char byte : text) {
    if ((static_cast<unsigned char>(byte) & 0xC0) != 0x80) ++count;
  }
  return count;
}

// The distance from one character to the next down the column, in pixels:
// the median over the words of the distance to the next word's top per
// character, so that a few misread words (a character too many, squeezed
// boxes) do not change it; `mean` where the column has few words joined
// without a blank.
double ColumnPitch(const std::vector<PlacedWord>& words, std::size_t begin, std::size_t end,
                   double mean) {
  std::vector<double> steps;
  for (std::size_t i = begin; i + 1 < end; ++i) {
    const int n = CodePoints(words[i].text);
    // The step to a word after a blank holds the blank too.
    if (n > 0 && words[i + 1].top > words[i].top &&
        !BlankBetween(words[i].text, words[i + 1].text)) {
      steps.push_back(static_cast<double>(words[i + 1].top - words[i].top) / n);
    }
  }
  if (steps.size() < kFewestSteps) return mean;
  std::nth_element(steps.begin(), steps.begin() + steps.size() / 2, steps.end());
  return steps[steps.size() / 2];
}

// The box around a column's words, in pixels, and its characters.
struct ColumnExtent {
  int left = INT_MAX;
  int right = INT_MIN;
  int top = INT_MAX;
  int bottom = INT_MIN;
  int characters = 0;
};

ColumnExtent ExtentOf(const std::vector<PlacedWord>& words, std::size_t begin, std::size_t end) {
  ColumnExtent extent;
  for (std::size_t i = begin; i < end; ++i) {
    extent.left = std::min(extent.left, words[i].left);
    extent.right = std::max(extent.right, std::max(words[i].right, words[i].left));
    extent.top = std::min(extent.top, words[i].top);
    extent.bottom = std::max(extent.bottom, words[i].bottom);
    extent.characters += CodePoints(words[i].text);
  }
  return extent;
}

// The column's font size and horizontal scaling. One size for the whole
// column, so that text extractors take it for one line: a vertical
// character advances one em, and the em is the column's character pitch;
// the horizontal scaling brings the glyphs to the column's width.
struct ColumnFont {
  double size = 0;
  double scaling = 100;
};

ColumnFont FontOf(const ColumnExtent& extent, const std::vector<PlacedWord>& words,
                  std::size_t begin, std::size_t end, const ColumnPlacement& where) {
  const double width =
      std::max((static_cast<double>(extent.right) - extent.left) * where.pointsPerPixelX,
               kMinFontSize);
  const double mean = (static_cast<double>(extent.bottom) - extent.top) / extent.characters;
  const double pitch = ColumnPitch(words, begin, end, mean) * where.pointsPerPixelY;
  const double size = std::clamp(pitch, std::max(kMinFontSize, width / 2),
                                 std::min(kMaxFontSize, std::max(width * 2, kMinFontSize)));
  return {size, WithinScalingRange(100 * width / size)};
}

// The column's text goes out in runs, each with one text position: a word
// that starts less than three characters below where the run's characters
// have got to joins the run, so that no gap between two words' glyphs reads as
// a blank; a word further away, or after a blank (Korean), starts a run of
// its own at its top, at least kBlankGap characters below the run before.
// Text extractors read a blank into such a gap; a blank character shown
// in a column is misplaced by some of them (pdftotext).
void ShowRuns(const PdfEntryPoints& api, PdfHandle p, const std::vector<PlacedWord>& words,
              std::size_t begin, std::size_t end, const ColumnPlacement& where, double centre,
              double size) {
  const auto y = [&](int pixel) {
    return where.pageHeight - (static_cast<double>(where.areaTop) + pixel) * where.pointsPerPixelY;
  };
  const auto show = [&](const std::string& text, double from) {
    api.PDF_set_text_pos(p, centre, from);
    api.PDF_show(p, PdfUtf8(text).c_str());
  };
  std::string run;
  double runTop = 0, reached = 0;
  bool blank = false;
  for (std::size_t i = begin; i < end; ++i) {
    os::PumpMessages();
    const PlacedWord& word = words[i];
    if (word.text.empty()) continue;
    double wordTop = y(word.top);
    // A run that has got further than the next word (misread characters)
    // goes on: starting again above where it got to would break the column
    // in two for text extractors.
    if (!run.empty() && (blank || reached - wordTop > kRunTolerance * size)) {
      show(run, runTop);
      run.clear();
      if (blank) wordTop = std::min(wordTop, reached - kBlankGap * size);
    }
    if (run.empty()) runTop = reached = wordTop;
    run += word.text;
    reached -= CodePoints(word.text) * size;
    std::size_t next = i + 1;
    while (next < end && words[next].text.empty()) ++next;
    blank = next < end && BlankBetween(word.text, words[next].text);
  }
  if (!run.empty()) show(run, runTop);
}

}  // namespace

void PlaceVerticalColumn(const PdfEntryPoints& api, PdfHandle p, int verticalFont,
                         const std::vector<PlacedWord>& words, std::size_t begin, std::size_t end,
                         const ColumnPlacement& where, double& scaling) {
  const ColumnExtent extent = ExtentOf(words, begin, end);
  if (extent.characters == 0) return;
  const ColumnFont font = FontOf(extent, words, begin, end, where);
  if (font.scaling != scaling) {
    api.PDF_set_value(p, "horizscaling", font.scaling);
    scaling = font.scaling;
  }
  api.PDF_setfont(p, verticalFont, font.size);
  const double centre =
      (where.areaLeft + (static_cast<double>(extent.left) + extent.right) / 2) *
      where.pointsPerPixelX;
  ShowRuns(api, p, words, begin, end, where, centre, font.size);
}

}  // namespace pixdoc::ocr
