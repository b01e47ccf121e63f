// A page scanned crooked is read from a straightened copy; the words found
// in the copy must come back onto the ink of the page as it is, laid along
// the page's slope.
#include "platform/ocrengine/crooked_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/imaging/pix_ptr.h"

namespace {

using pixdoc::imaging::BoxaPtr;
using pixdoc::imaging::PixPtr;
using pixdoc::ocrengine::OcrLayout;
using pixdoc::ocrengine::OcrWord;
using pixdoc::ocrengine::PageSkew;
using pixdoc::ocrengine::ReadStraightened;
using pixdoc::ocrengine::StraightenedPage;
using pixdoc::ocrengine::WordRect;

constexpr double kPi = 3.14159265358979323846;

struct Blob {
  double x = 0, y = 0;  // centre
  WordRect box;
};

// The connected parts of the ink of `page` (thresholded at half), left to
// right, then top to bottom.
std::vector<Blob> Blobs(PIX* page) {
  PixPtr binary(pixGetDepth(page) == 1 ? pixClone(page) : nullptr);
  if (!binary) {
    PixPtr grey(pixConvertTo8(page, 0));
    binary.reset(pixThresholdToBinary(grey.get(), 128));
  }
  BoxaPtr boxes(pixConnComp(binary.get(), nullptr, 8));
  std::vector<Blob> blobs;
  for (l_int32 i = 0; i < boxaGetCount(boxes.get()); ++i) {
    l_int32 x = 0, y = 0, w = 0, h = 0;
    boxaGetBoxGeometry(boxes.get(), i, &x, &y, &w, &h);
    blobs.push_back({x + w / 2.0, y + h / 2.0, {x, y, x + w, y + h}});
  }
  std::sort(blobs.begin(), blobs.end(),
            [](const Blob& a, const Blob& b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });
  return blobs;
}

// A white 1-bit page of `width` x `height` with black rectangles (x, y, w, h).
PixPtr PageWith(int width, int height, const std::vector<std::vector<int>>& rects) {
  PixPtr page(pixCreate(width, height, 1));
  for (const auto& r : rects) pixRasterop(page.get(), r[0], r[1], r[2], r[3], PIX_SET, nullptr, 0, 0);
  pixSetResolution(page.get(), 300, 300);
  return page;
}

// A straight line of five "words" on an A5-like page, turned clockwise by
// `degrees` as a crooked feeder turns it.
PixPtr CrookedLine(double degrees) {
  PixPtr straight = PageWith(1200, 900, {{200, 430, 120, 40},
                                         {360, 430, 140, 40},
                                         {540, 430, 100, 40},
                                         {680, 430, 160, 40},
                                         {880, 430, 120, 40}});
  PixPtr turned(pixRotate(straight.get(), static_cast<l_float32>(degrees * kPi / 180),
                          L_ROTATE_SHEAR, L_BRING_IN_WHITE, 0, 0));
  pixCopyResolution(turned.get(), straight.get());
  return turned;
}

TEST(StraightenedPage, PointsOfTheCopyComeBackToTheirPlaceOnThePage) {
  // Marks near the four corners and in the middle: none is cut off by the
  // turn, and each comes back within a pixel or two of where it stands.
  const PixPtr page = PageWith(800, 1000, {{2, 2, 8, 8},
                                           {788, 3, 9, 9},
                                           {4, 985, 10, 10},
                                           {786, 986, 10, 10},
                                           {395, 495, 10, 10}});
  const std::vector<Blob> onPage = Blobs(page.get());
  ASSERT_EQ(onPage.size(), 5U);
  for (const double degrees : {-6.0, -3.0, 1.5, 4.0, 7.0}) {
    SCOPED_TRACE(degrees);
    const StraightenedPage copy(page.get(), degrees);
    EXPECT_EQ(pixGetXRes(copy.Page()), 300);
    const std::vector<Blob> inCopy = Blobs(copy.Page());
    ASSERT_EQ(inCopy.size(), onPage.size());
    for (const Blob& mark : inCopy) {
      double x = 0, y = 0;
      copy.ToPage(mark.x, mark.y, x, y);
      double nearest = 1e9;
      for (const Blob& original : onPage) {
        nearest = std::min(nearest, std::hypot(original.x - x, original.y - y));
      }
      EXPECT_LT(nearest, 2.5) << mark.x << "," << mark.y << " -> " << x << "," << y;
    }
  }
}

TEST(StraightenedPage, WordsOfTheCopyLieOnTheirInkAlongThePagesSlope) {
  for (const double degrees : {-5.0, -2.0, 3.0, 5.0}) {
    SCOPED_TRACE(degrees);
    const PixPtr crooked = CrookedLine(degrees);
    const double skew = PageSkew(crooked.get());
    ASSERT_TRUE(ReadStraightened(skew)) << skew;
    const StraightenedPage copy(crooked.get(), skew);

    // The copy's words: the boxes of its ink, one line, level.
    OcrLayout layout;
    const std::vector<Blob> inCopy = Blobs(copy.Page());
    ASSERT_EQ(inCopy.size(), 5U);
    for (const Blob& blob : inCopy) {
      EXPECT_LT(blob.box.bottom - blob.box.top, 44) << "the copy stands straight";
      OcrWord word;
      word.text = "w";
      word.rect = blob.box;
      layout.words.push_back(word);
    }
    copy.MapToPage(layout);

    const std::vector<Blob> onPage = Blobs(crooked.get());
    ASSERT_EQ(onPage.size(), 5U);
    const double pageSlope = (onPage.back().y - onPage.front().y) / (onPage.back().x - onPage.front().x);
    EXPECT_NEAR(pageSlope, std::tan(degrees * kPi / 180), 0.005);
    for (std::size_t i = 0; i < layout.words.size(); ++i) {
      const OcrWord& word = layout.words[i];
      const Blob& ink = onPage[i];
      EXPECT_TRUE(word.rect.left <= ink.x && ink.x <= word.rect.right && word.rect.top <= ink.y &&
                  ink.y <= word.rect.bottom)
          << "word " << i << " at " << word.rect.left << "," << word.rect.top << " ink at "
          << ink.x << "," << ink.y;
      EXPECT_TRUE(word.sloped);
      EXPECT_NEAR(word.slope, pageSlope, 0.005);
      // The baseline (given at the word's left edge) runs a fifth of the
      // word's height above the bottom of its ink: 12 pixels below the
      // middle of a word 40 pixels high.
      const double base = word.baseline + word.slope * (ink.x - word.rect.left);
      EXPECT_NEAR(base, ink.y + 12, 3.0);
    }
  }
}

TEST(StraightenedPage, StraightPagesAndUnmeasurablePagesAreReadAsTheyAre) {
  EXPECT_FALSE(ReadStraightened(PageSkew(CrookedLine(0.0).get())));
  EXPECT_FALSE(ReadStraightened(PageSkew(CrookedLine(0.6).get())));
  const PixPtr blank = PageWith(600, 800, {});
  EXPECT_EQ(PageSkew(blank.get()), 0.0);
  // Grey and palette pages are measured and turned too.
  const PixPtr crooked = CrookedLine(4.0);
  const PixPtr grey(pixConvertTo8(crooked.get(), 0));
  EXPECT_TRUE(ReadStraightened(PageSkew(grey.get())));
  const PixPtr palette(pixConvertTo8(crooked.get(), 1));
  ASSERT_NE(pixGetColormap(palette.get()), nullptr);
  const StraightenedPage copy(palette.get(), PageSkew(palette.get()));
  EXPECT_EQ(Blobs(copy.Page()).size(), 5U);
}

}  // namespace
