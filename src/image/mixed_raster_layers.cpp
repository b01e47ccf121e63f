// Separation in a few passes over the page, each row by row so that only
// 1 bpp bitmaps and reduced planes are ever made at the page's size:
//   1. the paper: per tile of a third of an inch, the mean colour of its
//      brightest 30 % of pixels; between tile centres the paper colour is
//      interpolated, so yellowing, stains and uneven light follow the page;
//   2. the ink: a pixel clearly darker than the paper around it (below 60 %
//      of its brightness), or clearly more saturated, is ink; so is a faint
//      pixel (below 78 %, judged on the page smoothed over 3 x 3 pixels)
//      connected to such ink, which keeps thin strokes whole with smooth
//      edges. Show-through and stains stay above that line and remain paper;
//   3. the layers: pixels away from the ink (the mask grown by one pixel,
//      which keeps the soft edges of strokes out) make the background; the
//      ink pixels give the ink colours, in two groups: coloured ink (clearly
//      more saturated than the paper) and neutral ink drawn over it, so that
//      black text under a red seal stays black: a colour image as small as
//      the ink layer's cannot tell two inks apart within a cell. Neutral
//      ink takes the colour of its strokes' cores. The soft edges of black
//      strokes are no more saturated than the paper, so a glyph stays whole
//      in one mask. Where a reduced pixel has none of its own, it is filled
//      from the nearest known ones (a pull-push pyramid). Pixels that are
//      neither ink nor near the page's usual paper colour are texture:
//      where they cover much of a tile, that tile is a picture.
#include "src/image/mixed_raster_layers.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "src/image/colour_plane.h"

namespace pixdoc {
namespace {

// A page with more of its area in picture tiles goes the ordinary way. The
// generated document pages (stains, show-through, letterheads, seals) measure
// at most 0.03, a page that is mostly photograph with a caption over 0.4.
constexpr double kLargestPictureShare = 0.25;
// A tile is picture when this share of its pixels is texture.
constexpr double kTextureShareOfPicture = 0.2;
// The brightest share of a tile taken for its paper.
constexpr double kPaperShare = 0.3;
// Ink: darker than this share of the paper's brightness, and by at least
// kDarkMargin levels; or more saturated than the paper by kSaturationMargin
// and that far from its colour.
constexpr double kDarkShare = 0.6;
constexpr int kDarkMargin = 40;
constexpr int kSaturationMargin = 60;
constexpr int kColourDistance = 100;
// The faint parts of a stroke (thin strokes, soft edges) join the ink where
// they touch it: below this share of the paper's brightness, by at least
// kFaintMargin levels. Show-through (above 0.8) never does.
constexpr double kFaintShare = 0.78;
constexpr int kFaintMargin = 20;
// Texture: neither ink nor within these of the page's usual paper colour
// (the median of the tiles' papers): photographs, large colour areas. The
// yellowing across a sheet, show-through and small stains stay within.
constexpr int kTextureLevels = 60;
constexpr int kTextureDistance = 120;
// One ink colour serves a group when all but this share of its ink lies
// within kInkSpread (RGB distance) of the group's mean colour.
constexpr double kInkOutliers = 0.02;
constexpr double kInkSpread = 45;
// Coloured ink is more saturated than the paper by this much, and at
// least kColouredInk; it forms a group of its own when it holds at least
// kSmallestGroup of the ink.
constexpr int kColouredMargin = 35;
constexpr int kColouredInk = 60;
// Ink darker than this share of the paper's brightness is drawn with the
// neutral ink even when tinted: the edge of black print over a red seal
// stays black, as the print's own strokes do.
constexpr double kDarkestColouredInk = 0.3;
constexpr double kSmallestGroup = 0.01;
// Neutral ink takes its colour from the cores of its strokes, darker than
// this share of the paper's brightness: the mask draws every pixel of a
// stroke in that colour, the soft edges too, and a colour averaged over
// them pales the print (on the English letter the render's print lay ΔE76
// 5.3 from the source's, 2.5 with the cores' colour).
constexpr double kNeutralInkCore = 0.4;

// The paper colour of every tile and its interpolation between tile centres.
class PaperMap {
 public:
  PaperMap(PIX* page, int tile) : tile_(tile) {
    const int w = pixGetWidth(page), h = pixGetHeight(page);
    columns_ = (w + tile - 1) / tile;
    rows_ = (h + tile - 1) / tile;
    constexpr int kBins = 64;
    struct Bin {
      std::uint32_t count = 0, r = 0, g = 0, b = 0;
    };
    paper_.resize(size_t(columns_) * rows_);
    std::vector<Bin> bins(size_t(columns_) * kBins);
    for (int ty = 0; ty < rows_; ++ty) {
      std::fill(bins.begin(), bins.end(), Bin{});
      const int y1 = std::min(h, (ty + 1) * tile);
      for (int y = ty * tile; y < y1; ++y) {
        const l_uint32* line = pixGetData(page) + size_t(y) * pixGetWpl(page);
        for (int x = 0; x < w; ++x) {
          int r, g, b;
          Unpack(line[x], r, g, b);
          Bin& bin = bins[size_t(x / tile) * kBins + (Luminance(r, g, b) >> 2)];
          ++bin.count;
          bin.r += r;
          bin.g += g;
          bin.b += b;
        }
      }
      for (int tx = 0; tx < columns_; ++tx) {
        const Bin* tileBins = &bins[size_t(tx) * kBins];
        std::uint64_t total = 0;
        for (int i = 0; i < kBins; ++i) total += tileBins[i].count;
        const double wanted = std::max(1.0, total * kPaperShare);
        double n = 0, r = 0, g = 0, b = 0;
        for (int i = kBins - 1; i >= 0 && n < wanted; --i) {
          n += tileBins[i].count;
          r += tileBins[i].r;
          g += tileBins[i].g;
          b += tileBins[i].b;
        }
        Rgb& paper = paper_[size_t(ty) * columns_ + tx];
        if (n > 0) paper = {float(r / n), float(g / n), float(b / n)};
      }
    }
    // Where a column of pixels falls between tile centres, once for all rows.
    left_.resize(size_t(w));
    share_.resize(size_t(w));
    for (int x = 0; x < w; ++x) Between(x, columns_, left_[size_t(x)], share_[size_t(x)]);
    row_.resize(size_t(columns_));
  }

  // Prepares the paper colours of row y; Paper(x) then gives them.
  void Row(int y) {
    int top;
    float down;
    Between(y, rows_, top, down);
    const int bottom = std::min(top + 1, rows_ - 1);
    for (int tx = 0; tx < columns_; ++tx) {
      const Rgb& a = paper_[size_t(top) * columns_ + tx];
      const Rgb& c = paper_[size_t(bottom) * columns_ + tx];
      row_[size_t(tx)] = {a.r + (c.r - a.r) * down, a.g + (c.g - a.g) * down,
                          a.b + (c.b - a.b) * down};
    }
  }
  Rgb Paper(int x) const {
    const int left = left_[size_t(x)];
    const int right = std::min(left + 1, columns_ - 1);
    const float s = share_[size_t(x)];
    const Rgb& a = row_[size_t(left)];
    const Rgb& c = row_[size_t(right)];
    return {a.r + (c.r - a.r) * s, a.g + (c.g - a.g) * s, a.b + (c.b - a.b) * s};
  }
  // The page's usual paper: the median of the tiles' paper colours.
  Rgb Usual() const {
    std::vector<float> r, g, b;
    for (const Rgb& c : paper_) r.push_back(c.r), g.push_back(c.g), b.push_back(c.b);
    auto median = [](std::vector<float>& v) {
      std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
      return v[v.size() / 2];
    };
    return {median(r), median(g), median(b)};
  }
  int Columns() const { return columns_; }
  int Rows() const { return rows_; }
  int Tile() const { return tile_; }

 private:
  void Between(int at, int count, int& first, float& share) const {
    const float f = (at + 0.5f) / tile_ - 0.5f;
    first = std::clamp(static_cast<int>(std::floor(f)), 0, count - 1);
    share = std::clamp(f - first, 0.0f, 1.0f);
  }

  int tile_;
  int columns_ = 0, rows_ = 0;
  std::vector<Rgb> paper_;
  std::vector<int> left_;
  std::vector<float> share_;
  std::vector<Rgb> row_;
};

bool IsTexture(int r, int g, int b, const Rgb& pagePaper) {
  const float lum = Luminance(r, g, b);
  const float distance =
      std::fabs(r - pagePaper.r) + std::fabs(g - pagePaper.g) + std::fabs(b - pagePaper.b);
  return std::fabs(lum - Luminance(pagePaper)) > kTextureLevels || distance > kTextureDistance;
}

// The page's brightness smoothed over 3 x 3 pixels (weights 1 2 1 in each
// direction), row by row: the faint edge of a stroke then follows the
// stroke's outline, not the ringing and block noise of the scanner's JPEG,
// which otherwise hang on strokes as one-pixel bumps. Keeps the brightness
// of three rows.
class SmoothedBrightness {
 public:
  explicit SmoothedBrightness(PIX* page)
      : page_(page), width_(pixGetWidth(page)), height_(pixGetHeight(page)) {
    for (auto& row : rows_) row.resize(size_t(width_));
    columns_.resize(size_t(width_));
  }
  // Prepares row y; rows are asked for in order from 0.
  void Row(int y) {
    if (y == 0) {
      Read(0, rows_[1]);
      rows_[0] = rows_[1];
    } else {
      std::swap(rows_[0], rows_[1]);
      std::swap(rows_[1], rows_[2]);
    }
    Read(std::min(height_ - 1, y + 1), rows_[2]);
    for (int x = 0; x < width_; ++x) {
      columns_[size_t(x)] = rows_[0][size_t(x)] + 2 * rows_[1][size_t(x)] + rows_[2][size_t(x)];
    }
  }
  float At(int x) const {
    const int left = columns_[size_t(std::max(0, x - 1))];
    const int right = columns_[size_t(std::min(width_ - 1, x + 1))];
    return (left + 2 * columns_[size_t(x)] + right) / 16.0f;
  }

 private:
  void Read(int y, std::vector<int>& row) const {
    const l_uint32* line = pixGetData(page_) + size_t(y) * pixGetWpl(page_);
    for (int x = 0; x < width_; ++x) {
      int r, g, b;
      Unpack(line[x], r, g, b);
      row[size_t(x)] = Luminance(r, g, b);
    }
  }

  PIX* page_;
  int width_, height_;
  std::vector<int> rows_[3];
  std::vector<int> columns_;
};

bool IsFaintInk(float lum, const Rgb& paper) {
  const float paperLum = Luminance(paper);
  return lum < paperLum * kFaintShare && paperLum - lum > kFaintMargin;
}

bool IsInk(int r, int g, int b, const Rgb& paper) {
  const int lum = Luminance(r, g, b);
  const float paperLum = Luminance(paper);
  const int chroma = std::max({r, g, b}) - std::min({r, g, b});
  const float paperChroma =
      std::max({paper.r, paper.g, paper.b}) - std::min({paper.r, paper.g, paper.b});
  const float distance =
      std::fabs(r - paper.r) + std::fabs(g - paper.g) + std::fabs(b - paper.b);
  const bool dark = lum < paperLum * kDarkShare && paperLum - lum > kDarkMargin;
  const bool saturated = chroma > paperChroma + kSaturationMargin && distance > kColourDistance;
  return dark || saturated;
}

// One colour for the whole mask when the ink colours hardly differ.
bool UniformInk(const ColourPlane& sums, InkColour& ink) {
  double n = 0, r = 0, g = 0, b = 0;
  for (size_t i = 0; i < sums.weight.size(); ++i) {
    n += sums.weight[i];
    r += sums.colour[i].r;
    g += sums.colour[i].g;
    b += sums.colour[i].b;
  }
  if (n == 0) return true;
  const Rgb mean{float(r / n), float(g / n), float(b / n)};
  double outliers = 0;
  for (size_t i = 0; i < sums.weight.size(); ++i) {
    const float w = sums.weight[i];
    if (w == 0) continue;
    const float dr = sums.colour[i].r / w - mean.r, dg = sums.colour[i].g / w - mean.g,
                db = sums.colour[i].b / w - mean.b;
    if (std::sqrt(dr * dr + dg * dg + db * db) > kInkSpread) outliers += w;
  }
  ink = {static_cast<std::uint8_t>(ClampByte(mean.r)), static_cast<std::uint8_t>(ClampByte(mean.g)),
         static_cast<std::uint8_t>(ClampByte(mean.b))};
  return outliers <= n * kInkOutliers;
}

bool AllGrey(PIX* page) {
  const int w = pixGetWidth(page), h = pixGetHeight(page);
  for (int y = 0; y < h; ++y) {
    const l_uint32* line = pixGetData(page) + size_t(y) * pixGetWpl(page);
    for (int x = 0; x < w; ++x) {
      int r, g, b;
      Unpack(line[x], r, g, b);
      if (r != g || g != b) return false;
    }
  }
  return true;
}

// The ink of a page: the clear ink, and the faint pixels connected to it.
// Only clear ink gives the ink colours; faint pixels would pale them.
struct InkFound {
  imaging::PixPtr clear;  // 1 bpp, the clear ink alone
  imaging::PixPtr mask;   // 1 bpp, the clear ink with its faint edges
  bool anyInk = false;
};

InkFound FindInk(PIX* page, PaperMap& paper) {
  const int w = pixGetWidth(page), h = pixGetHeight(page);
  InkFound found;
  found.clear.reset(pixCreate(w, h, 1));
  imaging::PixPtr faint(pixCreate(w, h, 1));
  if (!found.clear || !faint) throw std::bad_alloc();
  SmoothedBrightness smoothed(page);
  for (int y = 0; y < h; ++y) {
    paper.Row(y);
    const l_uint32* line = pixGetData(page) + size_t(y) * pixGetWpl(page);
    l_uint32* clearLine = pixGetData(found.clear.get()) + size_t(y) * pixGetWpl(found.clear.get());
    l_uint32* faintLine = pixGetData(faint.get()) + size_t(y) * pixGetWpl(faint.get());
    smoothed.Row(y);
    for (int x = 0; x < w; ++x) {
      int r, g, b;
      Unpack(line[x], r, g, b);
      const Rgb under = paper.Paper(x);
      if (IsInk(r, g, b, under)) {
        SET_DATA_BIT(clearLine, x);
        SET_DATA_BIT(faintLine, x);
        found.anyInk = true;
      } else if (IsFaintInk(smoothed.At(x), under)) {
        SET_DATA_BIT(faintLine, x);
      }
    }
  }
  found.mask.reset(pixSeedfillBinary(nullptr, found.clear.get(), faint.get(), 8));
  if (!found.mask) throw std::bad_alloc();
  return found;
}

// What one pass over the page gathers: the paper's colours away from the
// ink, the ink's colours and masks in its two groups, coloured (0) and
// neutral (1), and the texture of each tile.
struct PageSums {
  PageSums(int w, int h, int bgReduction, int fgReduction, size_t tiles)
      : background(ColourPlane::Reduced(w, h, bgReduction)),
        ink{ColourPlane::Reduced(w, h, fgReduction), ColourPlane::Reduced(w, h, fgReduction)},
        inkAnywhere{ColourPlane::Reduced(w, h, fgReduction),
                    ColourPlane::Reduced(w, h, fgReduction)},
        neutralCores(ColourPlane::Reduced(w, h, fgReduction)),
        groupMasks{imaging::PixPtr(pixCreate(w, h, 1)), imaging::PixPtr(pixCreate(w, h, 1))},
        texture(tiles) {
    if (!groupMasks[0] || !groupMasks[1]) throw std::bad_alloc();
  }

  ColourPlane background;
  // Each group's colours from its clear ink.
  ColourPlane ink[2];
  // Each group's colours from all its pixels, for a group that holds no
  // clear ink (faint coloured edges only).
  ColourPlane inkAnywhere[2];
  // The neutral ink's colours from the cores of its strokes alone; the
  // clear ink's serve a page with no such core (light grey print).
  ColourPlane neutralCores;
  imaging::PixPtr groupMasks[2];
  std::uint64_t groupPixels[2] = {0, 0};
  std::vector<std::uint32_t> texture;  // picture-like pixels per tile
};

PageSums SumPage(PIX* page, PaperMap& paper, const InkFound& found, int dpi) {
  const int w = pixGetWidth(page), h = pixGetHeight(page);
  const int bgReduction = BackgroundReductionAt(dpi);
  const int fgReduction = ForegroundReductionAt(dpi);
  const int tile = paper.Tile();
  const Rgb pagePaper = paper.Usual();
  // The paper is taken away from the ink and its closest neighbours.
  imaging::PixPtr grown(pixDilateBrick(nullptr, found.mask.get(), 3, 3));
  if (!grown) throw std::bad_alloc();
  PageSums sums(w, h, bgReduction, fgReduction, size_t(paper.Columns()) * paper.Rows());
  for (int y = 0; y < h; ++y) {
    paper.Row(y);
    const l_uint32* line = pixGetData(page) + size_t(y) * pixGetWpl(page);
    const l_uint32* maskLine = pixGetData(found.mask.get()) + size_t(y) * pixGetWpl(found.mask.get());
    const l_uint32* clearLine = pixGetData(found.clear.get()) + size_t(y) * pixGetWpl(found.clear.get());
    const l_uint32* grownLine = pixGetData(grown.get()) + size_t(y) * pixGetWpl(grown.get());
    for (int x = 0; x < w; ++x) {
      int r, g, b;
      Unpack(line[x], r, g, b);
      if (GET_DATA_BIT(maskLine, x)) {
        const Rgb under = paper.Paper(x);
        const float paperChroma = std::max({under.r, under.g, under.b}) -
                                  std::min({under.r, under.g, under.b});
        const int chroma = std::max({r, g, b}) - std::min({r, g, b});
        const bool coloured = chroma > paperChroma + kColouredMargin && chroma > kColouredInk &&
                              Luminance(r, g, b) >= Luminance(under) * kDarkestColouredInk;
        const int k = coloured ? 0 : 1;
        PIX* groupMask = sums.groupMasks[k].get();
        SET_DATA_BIT(pixGetData(groupMask) + size_t(y) * pixGetWpl(groupMask), x);
        const size_t cell = sums.ink[k].At(x / fgReduction, y / fgReduction);
        if (GET_DATA_BIT(clearLine, x)) sums.ink[k].Add(cell, r, g, b);
        if (k == 1 && Luminance(r, g, b) < Luminance(under) * kNeutralInkCore) {
          sums.neutralCores.Add(cell, r, g, b);
        }
        sums.inkAnywhere[k].Add(cell, r, g, b);
        ++sums.groupPixels[k];
      }
      if (GET_DATA_BIT(grownLine, x)) continue;
      sums.background.Add(sums.background.At(x / bgReduction, y / bgReduction), r, g, b);
      if (IsTexture(r, g, b, pagePaper)) {
        ++sums.texture[size_t(y / tile) * paper.Columns() + x / tile];
      }
    }
  }
  return sums;
}

// The share of the page (0..1) in tiles that look like a picture.
double PictureShare(const std::vector<std::uint32_t>& texture, const PaperMap& paper, int tile,
                    PIX* page) {
  const int w = pixGetWidth(page), h = pixGetHeight(page);
  std::uint64_t pictureArea = 0;
  for (int ty = 0; ty < paper.Rows(); ++ty) {
    for (int tx = 0; tx < paper.Columns(); ++tx) {
      const std::uint64_t area = std::uint64_t(std::min(tile, w - tx * tile)) *
                                 std::min(tile, h - ty * tile);
      if (texture[size_t(ty) * paper.Columns() + tx] > area * kTextureShareOfPicture) {
        pictureArea += area;
      }
    }
  }
  return double(pictureArea) / (double(w) * h);
}

// The ink groups as they are drawn: two when each holds enough of the ink,
// else one group of all the ink under `mask`.
std::vector<InkLayer> InkGroups(PageSums& sums, PIX* mask, bool grey) {
  ColourPlane (&ink)[2] = sums.ink;
  if (sums.neutralCores.AnyAdded()) ink[1] = std::move(sums.neutralCores);
  for (int k = 0; k < 2; ++k) {
    if (!ink[k].AnyAdded()) ink[k] = std::move(sums.inkAnywhere[k]);
  }
  // Little coloured ink, or none beside it: one group of all the ink.
  const std::uint64_t allInk = sums.groupPixels[0] + sums.groupPixels[1];
  const bool twoGroups =
      std::min(sums.groupPixels[0], sums.groupPixels[1]) >= allInk * kSmallestGroup;
  if (!twoGroups) {
    sums.groupMasks[0].reset(pixClone(mask));
    for (size_t i = 0; i < ink[0].colour.size(); ++i) {
      ink[0].colour[i].r += ink[1].colour[i].r;
      ink[0].colour[i].g += ink[1].colour[i].g;
      ink[0].colour[i].b += ink[1].colour[i].b;
      ink[0].weight[i] += ink[1].weight[i];
    }
  }
  std::vector<InkLayer> groups;
  for (int k = 0; k < (twoGroups ? 2 : 1); ++k) {
    InkLayer group;
    group.mask = std::move(sums.groupMasks[k]);
    ColourPlane& plane = ink[k];
    if (!UniformInk(plane, group.ink)) {
      plane.Normalise();
      FillUnknown(plane);
      group.colours = PlaneToPix(plane, grey);
    }
    groups.push_back(std::move(group));
  }
  return groups;
}

}  // namespace

// The paper, once the ink is out of it, is smooth: coded at equal size and
// drawn back at the page's resolution, a background at 75 dpi is as good as
// one at 100 dpi (44.5 dB over the paper of a 300 dpi letter at 14 KB), 67
// dpi loses 0.2 dB against 100 on a 200 dpi letter, 50 dpi 2 dB. At about
// 75 dpi a third or a quarter of the page's resolution keeps the paper and
// its stains at the fewest bytes.
int BackgroundReductionAt(int dpi) { return std::clamp((dpi + 37) / 75, 1, 8); }
int ForegroundReductionAt(int dpi) { return std::clamp((dpi + 15) / 30, 1, 32); }

MixedRasterLayers SeparateLayers(PIX* page, int dpi) {
  MixedRasterLayers layers;
  if (!page || pixGetDepth(page) != 32 || dpi <= 0) return layers;
  const int tile = std::max(16, dpi / 3);
  PaperMap paper(page, tile);
  InkFound found = FindInk(page, paper);
  PageSums sums = SumPage(page, paper, found, dpi);
  found.clear.reset();

  layers.pictureShare = PictureShare(sums.texture, paper, tile, page);
  if (layers.pictureShare > kLargestPictureShare) return layers;

  layers.layered = true;
  layers.grey = AllGrey(page);
  layers.backgroundReduction = BackgroundReductionAt(dpi);
  layers.foregroundReduction = ForegroundReductionAt(dpi);
  sums.background.Normalise();
  FillUnknown(sums.background);
  layers.background = PlaneToPix(sums.background, layers.grey);
  if (!found.anyInk) return layers;
  layers.inks = InkGroups(sums, found.mask.get(), layers.grey);
  layers.mask = std::move(found.mask);
  return layers;
}

}  // namespace pixdoc
