/*
 * Checks component extraction and glyph grouping on tiny hand-drawn pages. It covers
 * 8-connectivity, pixel ownership inside overlapping boxes, runs that end on the right edge, and
 * the joining of a dot with its stem.
 */
#include <gtest/gtest.h>

#include "helpers/jbig2/components.h"

namespace pixdoc::jbig2 {
namespace {

// The width comes from the first row. Every character other than '#' leaves its pixel clear.
Bitmap FromRows(const std::vector<std::string>& rows) {
  Bitmap b(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()));
  for (size_t y = 0; y < rows.size(); ++y) {
    for (size_t x = 0; x < rows[y].size(); ++x) {
      if (rows[y][x] == '#') b.Set(static_cast<int>(x), static_cast<int>(y));
    }
  }
  return b;
}

TEST(Components, JoinDiagonalNeighboursAndKeepOnlyOwnPixels) {
  // A diagonal line (one component by 8-connectivity) whose box holds two
  // separate pixels, and an isolated pixel far right.
  const Bitmap page = FromRows({
      "#...#.....#",
      ".#.........",
      "..#........",
      "...#.......",
      "#...#......",
  });
  const std::vector<Component> c = ExtractComponents(page);
  ASSERT_EQ(c.size(), 4u);
  // The diagonal from (0,0) to (4,4) has a 5 x 5 box. That box also covers the lone pixels at
  // (4,0) and (0,4), which must stay 0 in its bitmap.
  EXPECT_EQ(c[0].x, 0);
  EXPECT_EQ(c[0].y, 0);
  EXPECT_EQ(c[0].bitmap.Width(), 5);
  EXPECT_EQ(c[0].bitmap.Height(), 5);
  EXPECT_EQ(c[0].pixels, 5);
  EXPECT_EQ(c[0].bitmap.Get(4, 4), 1);
  EXPECT_EQ(c[0].bitmap.Get(4, 0), 0) << "a neighbour's pixel inside the box";
  EXPECT_EQ(c[0].bitmap.Get(0, 4), 0);
  int found = 0;
  for (const Component& k : c) {
    if (k.pixels == 1 && ((k.x == 4 && k.y == 0) || (k.x == 0 && k.y == 4) || (k.x == 10 && k.y == 0))) {
      ++found;
    }
  }
  EXPECT_EQ(found, 3);
}

TEST(Components, RunsToTheRightEdgeAndAcrossBytes) {
  Bitmap page(19, 2);
  // Both runs include their end: 5..18 is 14 pixels and 0..4 is 5 pixels. (4,1) touches (5,0)
  // diagonally, so the two join. A width of 19 spans three bytes.
  page.SetRun(0, 5, 18);
  page.SetRun(1, 0, 4);
  const std::vector<Component> c = ExtractComponents(page);
  ASSERT_EQ(c.size(), 1u);
  EXPECT_EQ(c[0].pixels, 14 + 5);
  EXPECT_EQ(c[0].bitmap.Width(), 19);
}

TEST(GlyphGroups, DotJoinsItsStemButNeighboursStaySeparate) {
  // An "i" (dot, gap, stem) and another stem three pixels to the right.
  Bitmap page(20, 14);
  // The dot is 2 x 2 in rows 0-1 with a two-row gap above the 20-pixel stem. Columns 4-6 separate
  // the two stems.
  page.SetRun(0, 2, 3);
  page.SetRun(1, 2, 3);
  for (int y = 4; y < 14; ++y) {
    page.SetRun(y, 2, 3);
    page.SetRun(y, 7, 8);
  }
  const std::vector<Component> g = GroupGlyphParts(ExtractComponents(page), 300);
  ASSERT_EQ(g.size(), 2u);
  EXPECT_EQ(g[0].pixels, 4 + 20);
  EXPECT_EQ(g[0].bitmap.Height(), 14);
  EXPECT_EQ(g[1].pixels, 20);
}

}  // namespace
}  // namespace pixdoc::jbig2
