#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <string>

#include "helpers/jbig2/symbol_match.h"

namespace pixdoc::jbig2 {
namespace {

// A ring of outer radius r and stroke width s, optionally with the right
// side cut open over `gap` rows (an "o" and a "c").
Bitmap Ring(int r, int s, int gap) {
  Bitmap b(2 * r + 1, 2 * r + 1);
  for (int y = 0; y <= 2 * r; ++y) {
    for (int x = 0; x <= 2 * r; ++x) {
      const double d = std::hypot(x - r, y - r);
      if (d > r || d <= r - s) continue;
      if (gap && x > r && std::abs(y - r) <= gap / 2) continue;
      b.Set(x, y);
    }
  }
  return b;
}

TEST(SymbolMatch, IdenticalGlyphsMatchInPlace) {
  const WordImage a = ToWordImage(Ring(10, 3, 0));
  Matcher m(LimitsForThreshold(0.9));
  int dx = 9, dy = 9, diff = 9;
  ASSERT_TRUE(m.Match(a, a, dx, dy, diff));
  EXPECT_EQ(dx, 0);
  EXPECT_EQ(dy, 0);
  EXPECT_EQ(diff, 0);
}

TEST(SymbolMatch, EdgeJitterIsAcceptedAtEveryThreshold) {
  Bitmap noisy = Ring(10, 3, 0);
  // Single pixels added and removed along the outline.
  noisy.Set(10, 21 - 1);
  noisy.Clear(0, 10);
  noisy.Set(2, 4);
  const WordImage a = ToWordImage(Ring(10, 3, 0));
  const WordImage b = ToWordImage(noisy);
  for (double t : {0.4, 0.65, 0.9}) {
    Matcher m(LimitsForThreshold(t));
    int dx = 0, dy = 0, diff = 0;
    EXPECT_TRUE(m.Match(b, a, dx, dy, diff)) << t;
  }
}

TEST(SymbolMatch, OpenAndClosedShapesNeverMatch) {
  const WordImage o = ToWordImage(Ring(10, 3, 0));
  for (int gap : {2, 3, 5}) {
    const WordImage c = ToWordImage(Ring(10, 3, gap));
    for (double t : {0.4, 0.65, 0.9}) {
      Matcher m(LimitsForThreshold(t));
      int dx = 0, dy = 0, diff = 0;
      EXPECT_FALSE(m.Match(c, o, dx, dy, diff)) << "gap " << gap << " threshold " << t;
      EXPECT_FALSE(m.Match(o, c, dx, dy, diff)) << "gap " << gap << " threshold " << t;
    }
  }
}

// A slit one pixel wide and eight long, cut in from the top edge of a solid
// block: no hole, no 2x2 block, a tiny share of the glyph. Only the size of
// the difference piece tells the two apart, and it must at any threshold.
TEST(SymbolMatch, ASlitCutIntoASolidGlyphNeverMatches) {
  Bitmap solid(24, 30);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 24; ++x) solid.Set(x, y);
  Bitmap slit = solid;
  for (int y = 0; y < 8; ++y) slit.Clear(12, y);
  const WordImage a = ToWordImage(solid);
  const WordImage b = ToWordImage(slit);
  for (double t : {0.0, 0.4, 0.5, 0.65, 0.8, 0.9, 1.0}) {
    Matcher m(LimitsForThreshold(t));
    int dx = 0, dy = 0, diff = 0;
    EXPECT_FALSE(m.Match(b, a, dx, dy, diff)) << "threshold " << t;
    EXPECT_FALSE(m.Match(a, b, dx, dy, diff)) << "threshold " << t;
  }
}

// Two stems 4 pixels wide and 30 high with a gap of one pixel between them
// (an "ll" in a tight face), in columns 1-4 and 6-9 of an 11-pixel frame.
Bitmap TwoStems() {
  Bitmap b(11, 30);
  for (int y = 0; y < 30; ++y) {
    b.SetRun(y, 1, 4);
    b.SetRun(y, 6, 9);
  }
  return b;
}

// How a scanned copy of TwoStems may differ. A one-pixel shift of an edge
// both have is edge noise even when it runs along much of a stroke; the
// same number of pixels off the shared edge (a stroke's slit, a bridge over
// a gap) is not, and neither is a shift along a whole stroke.
struct StrokeCase {
  const char* name;
  int x;       // the column changed
  int y0, y1;  // over these rows
  bool set;    // set or cleared
  bool match;
};

const StrokeCase kStrokeCases[] = {
    {"right edge one pixel out over 10 rows", 10, 10, 19, true, true},
    {"right edge one pixel in over 10 rows", 9, 10, 19, false, true},
    {"left edge one pixel out over 12 rows", 0, 3, 14, true, true},
    {"gap bridged over 6 rows", 5, 12, 17, true, false},
    {"stem split by a slit over 8 rows", 2, 0, 7, false, false},
    {"right edge one pixel out over the whole stem", 10, 0, 29, true, false},
};

class StrokeDifference : public ::testing::TestWithParam<StrokeCase> {};

TEST_P(StrokeDifference, EdgeNoiseMatchesAtEveryThresholdAndNothingElseDoes) {
  const StrokeCase& c = GetParam();
  const Bitmap base = TwoStems();
  Bitmap changed = base;
  for (int y = c.y0; y <= c.y1; ++y) {
    if (c.set) changed.Set(c.x, y);
    else changed.Clear(c.x, y);
  }
  // The matcher finds the placement itself, so the blank frame columns may
  // stay.
  const WordImage a = ToWordImage(base);
  const WordImage b = ToWordImage(changed);
  for (double t : {0.4, 0.6, 0.85, 0.9}) {
    Matcher m(LimitsForThreshold(t));
    int dx = 0, dy = 0, diff = 0;
    EXPECT_EQ(m.Match(b, a, dx, dy, diff), c.match) << c.name << ", threshold " << t;
    EXPECT_EQ(m.Match(a, b, dx, dy, diff), c.match) << c.name << ", threshold " << t;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, StrokeDifference, ::testing::ValuesIn(kStrokeCases),
                         [](const ::testing::TestParamInfo<StrokeCase>& param) {
                           std::string name;
                           for (const char* p = param.param.name; *p; ++p) {
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           }
                           return name;
                         });

TEST(SymbolMatch, ThinStrokeDifferenceOnSmallGlyphIsRefused) {
  // 1-pixel strokes: an "e"-like bar of 5 pixels is all that differs.
  Bitmap c = Ring(5, 1, 0);
  Bitmap e = c;
  for (int x = 1; x <= 9; ++x) e.Set(x, 5);
  Matcher m(LimitsForThreshold(0.4));
  int dx = 0, dy = 0, diff = 0;
  EXPECT_FALSE(m.Match(ToWordImage(e), ToWordImage(c), dx, dy, diff));
}

TEST(SymbolMatch, OneMissingPixelThatOpensAThinRingIsRefused) {
  // One-pixel strokes: the thickness test cannot see the difference, the
  // hole count can.
  const WordImage o = ToWordImage(Ring(6, 1, 0));
  const WordImage c = ToWordImage(Ring(6, 1, 1));
  for (double t : {0.4, 0.9}) {
    Matcher m(LimitsForThreshold(t));
    int dx = 0, dy = 0, diff = 0;
    EXPECT_FALSE(m.Match(c, o, dx, dy, diff)) << t;
    EXPECT_FALSE(m.Match(o, c, dx, dy, diff)) << t;
  }
}

TEST(SymbolMatch, PeriodAndCommaStayApart) {
  Bitmap period(3, 3);
  for (int y = 0; y < 3; ++y) period.SetRun(y, 0, 2);
  Bitmap comma(3, 5);
  for (int y = 0; y < 3; ++y) comma.SetRun(y, 0, 2);
  comma.Set(2, 3);
  comma.Set(1, 4);
  for (double t : {0.4, 0.9}) {
    Matcher m(LimitsForThreshold(t));
    int dx = 0, dy = 0, diff = 0;
    EXPECT_FALSE(m.Match(ToWordImage(comma), ToWordImage(period), dx, dy, diff)) << t;
    EXPECT_FALSE(m.Match(ToWordImage(period), ToWordImage(comma), dx, dy, diff)) << t;
  }
}

TEST(SymbolMatch, SmallMarksKeepTheirExtent) {
  // At 150 dpi a period is 2x2 and a comma the same with one pixel below;
  // a sans-serif "I" and "l" are bars one row apart in height.
  Bitmap period(2, 2);
  period.SetRun(0, 0, 1);
  period.SetRun(1, 0, 1);
  Bitmap comma(2, 3);
  comma.SetRun(0, 0, 1);
  comma.SetRun(1, 0, 1);
  comma.Set(1, 2);
  Bitmap cap_i(2, 12), small_l(2, 13);
  for (int y = 0; y < 12; ++y) cap_i.SetRun(y, 0, 1);
  for (int y = 0; y < 13; ++y) small_l.SetRun(y, 0, 1);
  Bitmap noisy_period = period;
  noisy_period.Clear(1, 1);
  for (double t : {0.4, 0.9}) {
    Matcher m(LimitsForThreshold(t));
    int dx = 0, dy = 0, diff = 0;
    EXPECT_FALSE(m.Match(ToWordImage(comma), ToWordImage(period), dx, dy, diff)) << t;
    EXPECT_FALSE(m.Match(ToWordImage(period), ToWordImage(comma), dx, dy, diff)) << t;
    EXPECT_FALSE(m.Match(ToWordImage(cap_i), ToWordImage(small_l), dx, dy, diff)) << t;
    EXPECT_FALSE(m.Match(ToWordImage(small_l), ToWordImage(cap_i), dx, dy, diff)) << t;
    EXPECT_TRUE(m.Match(ToWordImage(period), ToWordImage(period), dx, dy, diff)) << t;
    // Small print matches only exactly, even a missing corner pixel.
    EXPECT_FALSE(m.Match(ToWordImage(noisy_period), ToWordImage(period), dx, dy, diff)) << t;
  }
}

TEST(SymbolMatch, SmallPrintOneSerifPixelApartNeverMatches) {
  // "I" and "l" of a serif face at 9 pt and 150 dpi: the same box, the
  // upper right serif pixel is all that differs.
  Bitmap cap_i(4, 14), small_l(4, 14);
  for (int y = 0; y < 14; ++y) {
    cap_i.SetRun(y, 1, 2);
    small_l.SetRun(y, 1, 2);
  }
  cap_i.SetRun(0, 0, 3);
  small_l.SetRun(0, 0, 2);
  cap_i.SetRun(13, 0, 3);
  small_l.SetRun(13, 0, 3);
  for (double t : {0.4, 0.9}) {
    Matcher m(LimitsForThreshold(t));
    int dx = 0, dy = 0, diff = 0;
    EXPECT_FALSE(m.Match(ToWordImage(small_l), ToWordImage(cap_i), dx, dy, diff)) << t;
  }
}

TEST(SymbolMatch, ThresholdOnlyTightens) {
  const MatchLimits loose = LimitsForThreshold(0.4);
  const MatchLimits strict = LimitsForThreshold(0.9);
  EXPECT_GE(loose.max_piece, strict.max_piece);
  EXPECT_GE(loose.max_share, strict.max_share);
  EXPECT_LE(loose.max_piece, 6);
  // Pieces along the shared edge stay well below any stroke's length.
  EXPECT_GE(loose.max_edge_piece, strict.max_edge_piece);
  EXPECT_LE(loose.max_edge_piece, 16);
}

}  // namespace
}  // namespace pixdoc::jbig2

namespace pixdoc::jbig2 {
namespace {

TEST(Holes, FastCountAgreesWithPlainFloodFill) {
  // Rings, rings with gaps, one-pixel holes (not counted), nested rings and
  // random blobs, up to the widest image the fast path takes.
  std::vector<Bitmap> images = {Ring(10, 3, 0), Ring(10, 3, 3), Ring(6, 1, 0), Ring(6, 1, 1),
                                Ring(30, 2, 0), Ring(31, 4, 0)};
  Bitmap nested = Ring(20, 2, 0);
  const Bitmap inner = Ring(10, 2, 0);
  for (int y = 0; y < inner.Height(); ++y) {
    for (int x = 0; x < inner.Width(); ++x) {
      if (inner.Get(x, y)) nested.Set(x + 10, y + 10);
    }
  }
  images.push_back(nested);
  Bitmap pinhole(5, 5);
  for (int y = 0; y < 5; ++y) pinhole.SetRun(y, 0, 4);
  pinhole.Clear(2, 2);
  images.push_back(pinhole);
  uint32_t state = 99;
  for (int k = 0; k < 200; ++k) {
    const int w = 1 + k % 62, h = 1 + (k * 7) % 40;
    Bitmap b(w, h);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        state = state * 1664525u + 1013904223u;
        if ((state >> 28) < 9) b.Set(x, y);
      }
    }
    images.push_back(b);
  }
  EXPECT_EQ(CountHoles(ToWordImage(Ring(10, 3, 0))), 1);
  EXPECT_EQ(CountHoles(ToWordImage(Ring(10, 3, 3))), 0);
  EXPECT_EQ(CountHoles(ToWordImage(nested)), 2);
  EXPECT_EQ(CountHoles(ToWordImage(pinhole)), 0);
  for (size_t i = 0; i < images.size(); ++i) {
    const WordImage img = ToWordImage(images[i]);
    EXPECT_EQ(CountHoles(img), CountHolesSlow(img)) << "image " << i;
  }
}

}  // namespace
}  // namespace pixdoc::jbig2
