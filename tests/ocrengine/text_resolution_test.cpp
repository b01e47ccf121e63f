// The resolution the recogniser is told: the page's own tag where its text
// has the size of print at that resolution, one that fits the text where
// the tag would make it smaller than any print.
#include <gtest/gtest.h>

#include "platform/ocrengine/text_resolution.h"

namespace pixdoc::ocrengine {
namespace {

// Lines of `height` pixels, one word each, plus one line of small print.
OcrLayout Lines(int count, int height) {
  OcrLayout layout;
  for (int i = 0; i < count; ++i) {
    const int top = 100 + i * (height + 10);
    layout.words.push_back(OcrWord{.lineId = 0,
                                   .regionId = i,
                                   .text = "word",
                                   .rect = WordRect{100, top, 400, top + height}});
  }
  layout.words.push_back(OcrWord{.lineId = 1,
                                 .regionId = count,
                                 .text = "note",
                                 .rect = WordRect{100, 3000, 200, 3000 + height / 3}});
  return layout;
}

TEST(CredibleResolution, KeepsATagThatFitsTheText) {
  // 36-pixel lines: 8.6 points at 300 dpi, 4.3 points at 600 dpi.
  EXPECT_EQ(CredibleResolution(Lines(20, 36), 300), 0);
  EXPECT_EQ(CredibleResolution(Lines(20, 36), 600), 0);
  // 10-point lines at 1200 dpi.
  EXPECT_EQ(CredibleResolution(Lines(20, 167), 1200), 0);
  // No tag (the recogniser estimates one), no lines.
  EXPECT_EQ(CredibleResolution(Lines(20, 36), 0), 0);
  EXPECT_EQ(CredibleResolution(OcrLayout{}, 1200), 0);
}

TEST(CredibleResolution, GivesPrintSizeToTextTooSmallForItsTag) {
  // The lines of a 300 dpi scan tagged 1200 dpi: 2.2 points at the tag.
  const int resolution = CredibleResolution(Lines(20, 36), 1200);
  EXPECT_GE(resolution, 200);
  EXPECT_LE(resolution, 400);
  // The median line counts, not the small print.
  EXPECT_EQ(CredibleResolution(Lines(3, 36), 1200), resolution);
  // Never below the recogniser's lowest credible resolution.
  EXPECT_EQ(CredibleResolution(Lines(20, 4), 600), 70);
}

}  // namespace
}  // namespace pixdoc::ocrengine
