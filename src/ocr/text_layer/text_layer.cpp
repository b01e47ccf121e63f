#include "src/ocr/text_layer/text_layer.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>
#include <optional>
#include <vector>

#include "platform/os/message_pump.h"
#include "src/ocr/layout/find_child.h"
#include "src/ocr/layout/word_joining.h"
#include "src/ocr/text_layer/text_layer_limits.h"
#include "src/ocr/text_layer/vertical_text_layer.h"
#include "src/util/error.h"

namespace pixdoc::ocr {

namespace {

constexpr std::uint8_t kKoreanIndex = 3;
// The smallest font size (points) a word of a line is given.
constexpr double kMinFontSize = 3;
// Share of a line's height below the baseline: a recogniser's line box runs
// from the top of the ascenders to the bottom of the descenders, and fonts
// put about a fifth of that below the baseline.
constexpr double kDescentShare = 0.2;
// Room left between a word and the next one after a blank, as a share of
// the font size. Text extractors put a space only where a word's glyphs
// stop short of the next word's start (poppler from 0.03 of the font size
// on); the recogniser's boxes of italic words touch or overlap, so a word
// whose box runs up to the next one ends this much before it.
constexpr double kMinWordGap = 0.1;
// The most the baselines of the words of one run of a crooked line may lie
// apart, as a share of the font size (see LevelRuns).
constexpr double kRunSpread = 0.45;

// Pumps the window's messages when it goes out of scope, also when an
// exception leaves the placement.
struct PumpOnExit {
  PumpOnExit() = default;
  PumpOnExit(const PumpOnExit&) = delete;
  PumpOnExit& operator=(const PumpOnExit&) = delete;
  ~PumpOnExit() { os::PumpMessages(); }
};

// Each word's Right edge in document order; none where a word has none (a
// foreign document may leave it out: that word keeps the font's widths).
std::vector<std::optional<int>> RightEdges(const LayoutDocument& document) {
  std::vector<std::optional<int>> rights;
  const pugi::xml_node area = FindChildByName(document.Root(), "Area");
  for (pugi::xml_node child = area.first_child(); child; child = child.next_sibling()) {
    if (child.type() != pugi::node_element) continue;
    rights.push_back(child.attribute("Right") ? std::optional<int>(IntegerAttribute(child, "Right"))
                                              : std::nullopt);
  }
  return rights;
}

double ClampFontSize(double size) { return std::min(std::max(size, kMinFontSize), kMaxFontSize); }

// The greatest font size of each level line of a recogniser block (a
// paragraph or a column) of three lines or more: the step from one of its
// lines to the next (the median step between the bottoms of its lines). On
// faded or small print the recogniser's word boxes can reach into the lines
// above and below, and lines sized by them overlapped their neighbours,
// which poppler then read as one line, word by word in turn ("theof"), or
// took the column beside them into (a line ending in "condi-" went on with
// the line beside it across the gutter: poppler pulls a word into a line
// from up to one font size away). Lines of ordinary print stand apart by
// more than their height and keep it. Giving the lines of a block one
// size as well (their median, where they lie within 15 % of it) joined more
// words broken at a line's end, but on a page straightened with --deskew
// poppler ran its two columns into each other (feyn turned by -2 degrees:
// 0.969 to 0.953). Lines of scripts written without blanks (Chinese,
// Japanese) keep their words' height: the text files beside the PDF give
// their words the same boxes.
class LineSteps {
 public:
  LineSteps(const std::vector<PlacedWord>& words, double pointsPerPixel) {
    std::map<int, std::vector<double>> bottoms;  // block: its lines' bottoms in turn
    size_t begin = 0;
    while (begin < words.size()) {
      size_t end = begin + 1;
      while (end < words.size() && words[end].regionId == words[begin].regionId) ++end;
      const PlacedWord& first = words[begin];
      if (!first.vertical && !first.sloped && first.blockId >= 0 &&
          !StartsWithoutBlanks(first.text)) {
        int bottom = INT_MIN;
        for (size_t i = begin; i < end; ++i) bottom = std::max(bottom, words[i].bottom);
        bottoms[first.blockId].push_back(bottom * pointsPerPixel);
        blockOfLine_[begin] = first.blockId;
      }
      begin = end;
    }
    for (const auto& [block, lines] : bottoms) {
      std::vector<double> steps;
      for (size_t i = 1; i < lines.size(); ++i) {
        if (lines[i] > lines[i - 1]) steps.push_back(lines[i] - lines[i - 1]);
      }
      if (steps.size() < 2) continue;
      const auto middle = steps.begin() + static_cast<std::ptrdiff_t>(steps.size() / 2);
      std::nth_element(steps.begin(), middle, steps.end());
      step_[block] = *middle;
    }
  }

  // The size of the line that starts with word `first`, `height` high.
  [[nodiscard]] double SizeOf(size_t first, double height) const {
    const auto block = blockOfLine_.find(first);
    if (block == blockOfLine_.end()) return height;
    const auto step = step_.find(block->second);
    return step == step_.end() ? height : std::min(height, step->second);
  }

 private:
  std::map<size_t, int> blockOfLine_;  // first word of a line: its block
  std::map<int, double> step_;         // block: the median step between its lines
};

// Points per source pixel across (x) and down (y) the page; they differ on a
// fax page, whose pixels are not square.
struct PointScale {
  double x = 1;
  double y = 1;
};

class Placer {
 public:
  Placer(const PdfEntryPoints& api, PdfHandle p, int font, const char* fontName, bool red)
      : api_(api), p_(p), font_(font), fontName_(fontName), red_(red) {}

  // The classic geometry: left edge minus 1 point, baseline 1 point above
  // the region's bottom, the font's own widths; every word of a region is
  // measured against the region's first extent.
  void Classic(const PageLayout& layout, PointScale s, int pageHeight) {
    int region = -1;
    RegionSpan span{0, 0, 0};
    for (const PlacedWord& word : layout.words) {
      os::PumpMessages();
      if (word.regionId != region) span = RegionExtent(layout.words, word.regionId);
      region = word.regionId;
      const double size = ClampFontSize(span.height * s.y);
      if (red_) api_.PDF_setcolor(p_, "fill", "rgb", 1, 0, 0, 0);
      api_.PDF_setfont(p_, font_, size);
      // Sums in floating point: coordinates of a foreign file may be near
      // the ends of int. Truncation is towards zero.
      const double areaLeft = layout.areaLeft, areaTop = layout.areaTop;
      const auto x = static_cast<double>(static_cast<long long>((areaLeft + word.left) * s.x) - 1);
      const double y = pageHeight -
                       static_cast<double>(static_cast<long long>((areaTop + span.top) * s.y)) -
                       (static_cast<double>(span.bottom) - span.top) * s.y + 1;
      api_.PDF_set_text_pos(p_, x, y);
      api_.PDF_show(p_, PdfUtf8(word.text).c_str());
    }
  }

  void Fitted(const PageLayout& layout, const std::vector<std::optional<int>>& rights,
              PointScale s, int pageHeight) {
    if (red_) api_.PDF_setcolor(p_, "fill", "rgb", 1, 0, 0, 0);
    const std::vector<PlacedWord>& words = layout.words;
    const LineSteps steps(words, s.y);
    size_t begin = 0;
    while (begin < words.size()) {
      // A line: the run of consecutive words of one region.
      size_t end = begin + 1;
      while (end < words.size() && words[end].regionId == words[begin].regionId) ++end;
      if (words[begin].vertical) {
        PlaceVerticalColumn(api_, p_, VerticalFont(), words, begin, end,
                            {s.x, s.y, layout.areaLeft, layout.areaTop, pageHeight}, scaling_);
        begin = end;
        continue;
      }
      if (words[begin].sloped) {
        SlopedLine(layout, rights, s, pageHeight, begin, end);
        begin = end;
        continue;
      }
      int top = INT_MAX, bottom = INT_MIN;
      for (size_t i = begin; i < end; ++i) {
        top = std::min(top, words[i].top);
        bottom = std::max(bottom, words[i].bottom);
      }
      const double height = std::max(static_cast<double>(bottom) - top, 0.0) * s.y;
      const double size = ClampFontSize(steps.SizeOf(begin, height));
      const double baseline =
          pageHeight - (static_cast<double>(layout.areaTop) + bottom) * s.y + kDescentShare * height;
      api_.PDF_setfont(p_, font_, size);
      const double areaLeft = layout.areaLeft;
      LineWords(
          words, rights, begin, end, [&](double x) { return (areaLeft + x) * s.x; },
          [&](size_t) { return baseline; }, size);
      begin = end;
    }
  }

 private:
  // The words [begin, end) of one line: each from its left edge, mapped to
  // text space by `toX`, on `baseline`, stretched to its right edge or up to
  // the next word.
  template <typename ToX, typename BaseOf>
  void LineWords(const std::vector<PlacedWord>& words,
                 const std::vector<std::optional<int>>& rights, size_t begin, size_t end,
                 const ToX& toX, const BaseOf& baseOf, double size) {
    for (size_t i = begin; i < end; ++i) {
      os::PumpMessages();
      const double baseline = baseOf(i);
      if (words[i].text.empty()) continue;
      // The next word with text in the line.
      size_t next = i + 1;
      while (next < end && words[next].text.empty()) ++next;
      const double left = toX(words[i].left);
      std::optional<double> right;
      if (i < rights.size() && rights[i] && *rights[i] > words[i].left) right = toX(*rights[i]);
      std::optional<double> nextLeft;
      if (next < end) nextLeft = toX(words[next].left);
      const bool blank = next < end && BlankBetween(words[i].text, words[next].text);
      // A joined word runs up to the next one; any other word spans its box.
      std::optional<double> wordEnd = right;
      if (nextLeft && !blank && *nextLeft > left) wordEnd = nextLeft;
      if (nextLeft && blank && wordEnd) {
        const double latest = *nextLeft - kMinWordGap * size;
        if (*wordEnd > latest && latest > left) wordEnd = latest;
      }
      Show(words[i].text, left, wordEnd, baseline, size);
      if (blank && nextLeft) {
        // The blank fills the rest of the gap, from where the word ended.
        Show(" ", current_, *nextLeft > current_ ? nextLeft : std::nullopt, baseline, size);
      }
    }
  }

  // A line of a page scanned crooked: each word lies level near the line's
  // baseline where the word's middle stands (in runs, LevelRuns), in the
  // line's height, so that the words stay on their glyphs and no
  // neighbouring line runs into them.
  // Turned along the baseline instead, the glyphs of a word stand at
  // different heights, and poppler cuts words apart ("RICHARD FE" "YN").
  // The line's height is each word box's height less what the slope adds
  // across the word, the median of them (a word read from specks or a
  // drawing beside the line has a box far taller than the line).
  void SlopedLine(const PageLayout& layout, const std::vector<std::optional<int>>& rights,
                  PointScale s, int pageHeight, size_t begin, size_t end) {
    const std::vector<PlacedWord>& words = layout.words;
    const double slope = words[begin].slope;
    std::vector<double> widths;
    std::vector<double> heights;
    for (size_t i = begin; i < end; ++i) {
      double width = 0;
      if (i < rights.size() && rights[i] && *rights[i] > words[i].left) {
        width = static_cast<double>(*rights[i]) - words[i].left;
      }
      widths.push_back(width);
      const double across = static_cast<double>(words[i].bottom) - words[i].top;
      heights.push_back(std::max(across - std::abs(slope) * width, 0.0));
    }
    const auto middle = heights.begin() + static_cast<std::ptrdiff_t>(heights.size() / 2);
    std::nth_element(heights.begin(), middle, heights.end());
    const double size = ClampFontSize(*middle * s.y);
    api_.PDF_setfont(p_, font_, size);
    const double areaLeft = layout.areaLeft;
    const double areaTop = layout.areaTop;
    std::vector<double> feet;
    for (size_t i = begin; i < end; ++i) {
      const double foot = words[i].baseline + words[i].slope * widths[i - begin] / 2;
      feet.push_back(pageHeight - (areaTop + foot) * s.y);
    }
    const std::vector<double> laid = LevelRuns(feet, kRunSpread * size);
    LineWords(
        words, rights, begin, end, [&](double x) { return (areaLeft + x) * s.x; },
        [&](size_t i) { return laid[i - begin]; }, size);
  }

  // The baselines `feet` (one per word, in line order) in runs of
  // consecutive words that share one baseline, the middle of the run's
  // feet, each word at most `spread` / 2 off its own. Extractors take
  // words for one line only while their baselines lie within half a font
  // size of the first one's (poppler), so a crooked line laid word by word,
  // each a little lower than the one before, falls apart into pieces of two
  // or three words that are read out of order; laid in runs, its pieces are
  // longer and fewer.
  static std::vector<double> LevelRuns(const std::vector<double>& feet, double spread) {
    std::vector<double> laid(feet.size());
    size_t first = 0;
    while (first < feet.size()) {
      double low = feet[first], high = feet[first];
      size_t last = first + 1;
      while (last < feet.size() && std::max(high, feet[last]) - std::min(low, feet[last]) <= spread) {
        low = std::min(low, feet[last]);
        high = std::max(high, feet[last]);
        ++last;
      }
      for (size_t i = first; i < last; ++i) laid[i] = (low + high) / 2;
      first = last;
    }
    return laid;
  }

  // The font for vertical columns, loaded with the first one.
  int VerticalFont() {
    if (verticalFont_ < 0) {
      verticalFont_ =
          api_.PDF_load_font(p_, PdfUtf8(fontName_).c_str(), 0, "unicode", "vertical=true");
      if (verticalFont_ == -1) throw Error(std::string("pdf字体加载失败!") + fontName_);
    }
    return verticalFont_;
  }

  // Shows `text` from `left`; stretched or squeezed to end at `end` when it
  // is given, else at the font's own widths. Remembers where it ended.
  void Show(const std::string& text, double left, std::optional<double> end, double baseline,
            double size) {
    const std::string utf8 = PdfUtf8(text);
    double scaling = 100;
    const double measured = api_.PDF_stringwidth(p_, utf8.c_str(), font_, size);
    const double natural = measured > 0 ? measured * 100 / scaling_ : 0;
    if (end && natural > 0) {
      scaling = WithinScalingRange(100 * (*end - left) / natural);
    }
    if (scaling != scaling_) {
      api_.PDF_set_value(p_, "horizscaling", scaling);
      scaling_ = scaling;
    }
    api_.PDF_set_text_pos(p_, left, baseline);
    api_.PDF_show(p_, utf8.c_str());
    current_ = left + natural * scaling / 100;
  }

  const PdfEntryPoints& api_;
  PdfHandle p_;
  int font_;
  const char* fontName_;
  int verticalFont_ = -1;
  bool red_;
  double scaling_ = 100;  // the page's horizontal scaling as last set
  double current_ = 0;    // where the last text shown ended
};

}  // namespace

const char* TextLayerFontName(std::uint8_t languageIndex) {
  return languageIndex == kKoreanIndex ? "Batang" : "宋体";
}

RegionSpan RegionExtent(const std::vector<PlacedWord>& words, int regionId) {
  int top = INT_MAX, bottom = 0;
  for (const PlacedWord& word : words) {
    if (word.regionId < regionId) continue;
    if (word.regionId > regionId) break;
    top = std::min(top, word.top);
    bottom = std::max(bottom, word.bottom);
  }
  // The difference in 64 bits: an empty region (top INT_MAX) or extreme
  // coordinates of a foreign file would overflow an int.
  const long long height = static_cast<long long>(bottom) - top;
  return {static_cast<int>(std::clamp<long long>(height, INT_MIN, INT_MAX)), top, bottom};
}

void PlaceOcrTextLayer(PdfHandle p, const LayoutDocument& document, std::uint8_t languageIndex,
                       bool red, int resolution, int verticalResolution, int pageHeight,
                       TextPlacement placement) {
  PlaceOcrTextLayer(PdfApi(), p, document, languageIndex, red, resolution, verticalResolution,
                    pageHeight, placement);
}

void PlaceOcrTextLayer(const PdfEntryPoints& api, PdfHandle p, const LayoutDocument& document,
                       std::uint8_t languageIndex, bool red, int resolution,
                       int verticalResolution, int pageHeight, TextPlacement placement) {
  const PumpOnExit pumpAtEnd;
  os::PumpMessages();
  if (resolution <= 0) throw Error("图像分辨率无效!" + std::to_string(resolution));
  if (verticalResolution <= 0) throw Error("图像分辨率无效!" + std::to_string(verticalResolution));
  const PageLayout layout = ReadLayout(document);
  if (!layout.hasArea) return;
  // The document's coordinates are source pixels whatever its recognition
  // scale (the writer divided by it), so the fitted placement does not
  // divide again; the classic one keeps that division.
  PointScale s{72.0 / resolution, 72.0 / verticalResolution};
  if (placement == TextPlacement::Classic) {
    s.x /= layout.scale;
    s.y /= layout.scale;
  }
  const std::vector<std::optional<int>> rights =
      placement == TextPlacement::Fitted ? RightEdges(document) : std::vector<std::optional<int>>{};

  if (!red) api.PDF_set_value(p, "textrendering", 3);
  const char* fontName = TextLayerFontName(languageIndex);
  const int font = api.PDF_findfont(p, PdfUtf8(fontName).c_str(), "unicode", 0);
  if (font == -1) throw Error(std::string("pdf字体加载失败!") + fontName);

  Placer placer(api, p, font, fontName, red);
  if (placement == TextPlacement::Classic) {
    placer.Classic(layout, s, pageHeight);
  } else {
    placer.Fitted(layout, rights, s, pageHeight);
  }
}

}  // namespace pixdoc::ocr
