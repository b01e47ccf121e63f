#include "ocr/vertical_text_layer.h"

#include <algorithm>
#include <climits>
#include <string>

#include "ocr/word_joining.h"
#include "os/message_pump.h"

namespace pixdoc::ocr {
namespace {

constexpr double kMinFontSize = 1;
constexpr double kMaxFontSize = 200;
// The range of horizontal scaling (percent) the library accepts.
constexpr double kMinScaling = 0.01;
constexpr double kMaxScaling = 100000;

int CodePoints(const std::string& text) {
  int count = 0;
  for (const char byte : text) {
    if ((static_cast<unsigned char>(byte) & 0xC0) != 0x80) ++count;
  }
  return count;
}

class ColumnWriter {
 public:
  ColumnWriter(const PdfEntryPoints& api, PdfHandle p, int font, double width, double x,
               double& scaling)
      : api_(api), p_(p), font_(font), width_(width), x_(x), scaling_(scaling) {}

  // Shows `text` from `top` down to `bottom` (points from the page's
  // bottom edge, top > bottom).
  void Show(const std::string& text, double top, double bottom) {
    const int n = CodePoints(text);
    if (n == 0) return;
    // A vertical character advances one em: the em is the character's
    // share of the length, and the horizontal scaling brings the glyphs to
    // the column's width.
    const double size = std::clamp((top - bottom) / n, kMinFontSize, kMaxFontSize);
    const double scaling = std::clamp(100 * width_ / size, kMinScaling, kMaxScaling);
    if (scaling != scaling_) {
      api_.PDF_set_value(p_, "horizscaling", scaling);
      scaling_ = scaling;
    }
    api_.PDF_setfont(p_, font_, size);
    api_.PDF_set_text_pos(p_, x_, top);
    api_.PDF_show(p_, PdfUtf8(text).c_str());
  }

 private:
  const PdfEntryPoints& api_;
  PdfHandle p_;
  int font_;
  double width_;
  double x_;
  double& scaling_;
};

}  // namespace

void PlaceVerticalColumn(const PdfEntryPoints& api, PdfHandle p, int verticalFont,
                         const std::vector<PlacedWord>& words, std::size_t begin, std::size_t end,
                         const ColumnPlacement& where, double& scaling) {
  int left = INT_MAX, right = INT_MIN;
  for (std::size_t i = begin; i < end; ++i) {
    left = std::min(left, words[i].left);
    right = std::max(right, std::max(words[i].right, words[i].left));
  }
  const double sx = where.pointsPerPixelX, sy = where.pointsPerPixelY;
  const double width = std::max((static_cast<double>(right) - left) * sx, kMinFontSize);
  const double centre = (where.areaLeft + (static_cast<double>(left) + right) / 2) * sx;
  const auto y = [&](int pixel) {
    return where.pageHeight - (static_cast<double>(where.areaTop) + pixel) * sy;
  };
  ColumnWriter column(api, p, verticalFont, width, centre, scaling);
  for (std::size_t i = begin; i < end; ++i) {
    os::PumpMessages();
    const PlacedWord& word = words[i];
    if (word.text.empty()) continue;
    std::size_t next = i + 1;
    while (next < end && words[next].text.empty()) ++next;
    const bool blank = next < end && BlankBetween(word.text, words[next].text);
    // A joined word runs down to the next one, so that no gap between their
    // characters reads as a blank.
    int bottom = word.bottom;
    if (next < end && !blank && words[next].top > word.top) bottom = words[next].top;
    if (bottom <= word.top) bottom = word.top + 1;
    column.Show(word.text, y(word.top), y(bottom));
    if (blank && words[next].top > bottom) column.Show(" ", y(bottom), y(words[next].top));
  }
}

}  // namespace pixdoc::ocr
