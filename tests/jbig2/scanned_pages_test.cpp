// Printed-and-scanned pages (text rendered, then rotated, blurred, noised
// and thresholded as a scanner does) through symbol mode and jbig2dec.
// Glyphs that no symbol may stand for are coded exactly, as refinements of
// a close symbol: small print decodes bit for bit, everything else within
// edge noise, and noisy small print no longer costs more than lossless
// coding of the whole page.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "helpers/jbig2/components.h"
#include "helpers/jbig2/image_input.h"
#include "tests/jbig2/test_pages.h"

namespace pixdoc::jbig2::test {
namespace {

const char* const kThresholds[] = {"0.4", "0.5", "0.6", "0.7", "0.8", "0.85", "0.9"};

struct ScanSpec {
  const char* name;
  const char* dpi;
  const char* size;
  const char* font;
  const char* points;
  const char* rotate;
  const char* blur;
};

// Small print at fax resolution and book print at 300 dpi.
const ScanSpec kScans[] = {
    {"fax_200dpi_7pt", "200", "900x330", "DejaVu-Sans", "7", "0.35", "0x0.7"},
    {"book_300dpi_9pt", "300", "1300x420", "DejaVu-Serif", "9", "-0.25", "0x0.8"},
};

const char* const kText =
    "The harbour town woke slowly that morning, as it always did in the\n"
    "last weeks of autumn. Fishermen hauled their nets along the quay,\n"
    "arguing about the price of diesel and the weather forecast, while a\n"
    "baker on Mill Street pulled the first trays of rye bread from an oven\n"
    "that had been lit before dawn. Nobody paid much attention to the grey\n"
    "van parked beside the old customs house, although it had been there\n"
    "since Tuesday and its windows were fogged from the inside. In 1862\n"
    "the railway reached the valley: surveyors, merchants and engineers.";

Bitmap MakeScan(const ScanSpec& s, const pixdoc::testing::ScratchFolder& dir) {
  const std::string out = (dir / (std::string(s.name) + ".png")).string();
  const RunResult r = pixdoc::testing::RunTool(
      {"convert", "-size", s.size, "xc:white", "-density", s.dpi, "-font", s.font, "-pointsize",
       s.points, "-fill", "black", "-annotate", "+30+40", kText, "-colorspace", "Gray",
       "-background", "white", "-rotate", s.rotate, "+repage", "-seed", "77", "-blur", s.blur,
       "-attenuate", "0.4", "+noise", "Gaussian", "-threshold", "50%", "-type", "Bilevel", out});
  if (r.status != 0) return Bitmap();
  return ReadPageImage(out).bitmap;
}

TEST(ScannedPages, DifferOnlyByEdgeNoiseAtEveryThresholdAndBeatLosslessCoding) {
  PIXDOC_REQUIRE_TOOLS("jbig2dec", "convert");
  for (const ScanSpec& s : kScans) {
    pixdoc::testing::ScratchFolder dir;
    const Bitmap page = MakeScan(s, dir);
    ASSERT_FALSE(page.Empty()) << s.name;
    WriteBmp(page, dir / "page.bmp");
    const RunResult generic = RunEncoder({(dir / "page.bmp").string()});
    ASSERT_EQ(generic.status, 0) << generic.err;
    for (const char* t : kThresholds) {
      const RunResult r = RunEncoder({"-s", "-t", t, (dir / "page.bmp").string()});
      ASSERT_EQ(r.status, 0) << r.err;
      Bitmap decoded;
      ASSERT_TRUE(DecodeWithJbig2dec(r.out, dir, decoded)) << s.name << " " << t;
      const int piece = LargestDifferencePiece(page, decoded);
      EXPECT_GE(piece, 0);
      EXPECT_LE(piece, 20) << s.name << " threshold " << t;
      // Noisy small print was larger than lossless coding when every
      // near-match cost a new symbol.
      EXPECT_LT(r.out.size(), generic.out.size()) << s.name << " threshold " << t;
    }
  }
}

// Pixels of (a XOR b) farther than 3 pixels from every glyph of `page` of
// 16 pixels or more (the matcher may shift a symbol by one pixel and size
// it two pixels off; small print is never approximated).
int DifferencesOutsideLargeGlyphs(const Bitmap& page, const Bitmap& decoded) {
  Bitmap near_large(page.Width(), page.Height());
  for (const Component& c : GroupGlyphParts(ExtractComponents(page), 300)) {
    if (std::max(c.bitmap.Width(), c.bitmap.Height()) < 16) continue;
    for (int y = std::max(0, c.y - 3); y < std::min(page.Height(), c.y + c.bitmap.Height() + 3); ++y) {
      near_large.SetRun(y, c.x - 3, c.x + c.bitmap.Width() + 2);
    }
  }
  int outside = 0;
  for (int y = 0; y < page.Height(); ++y) {
    for (int x = 0; x < page.Width(); ++x) {
      if (page.Get(x, y) != decoded.Get(x, y) && !near_large.Get(x, y)) ++outside;
    }
  }
  return outside;
}

TEST(ScannedPages, SmallPrintDecodesExactly) {
  PIXDOC_REQUIRE_TOOLS("jbig2dec");
  // Glyphs of about 10 pixels, a sixth of the outline pixels flipped; where
  // the noise joins letters into larger pieces, those may be approximated.
  const Bitmap page = TextPage(1, true);
  pixdoc::testing::ScratchFolder dir;
  WriteBmp(page, dir / "small.bmp");
  for (const char* t : kThresholds) {
    const RunResult r = RunEncoder({"-s", "-t", t, (dir / "small.bmp").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    Bitmap decoded;
    ASSERT_TRUE(DecodeWithJbig2dec(r.out, dir, decoded)) << t;
    ASSERT_EQ(decoded.Width(), page.Width());
    EXPECT_EQ(DifferencesOutsideLargeGlyphs(page, decoded), 0) << "threshold " << t;
  }
}

}  // namespace
}  // namespace pixdoc::jbig2::test
