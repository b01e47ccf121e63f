// Encoder output decoded by jbig2dec and compared with the input pixels.
#include <gtest/gtest.h>

#include <leptonica/allheaders.h>

#include <functional>
#include <memory>

#include "tests/jbig2/test_pages.h"

namespace pixdoc::jbig2::test {
namespace {

// One small test page: a name used in the test's label, its size, and a function that draws on a
// clear Bitmap.
struct SmallPage {
  const char* name;
  int width;
  int height;
  std::function<void(Bitmap&)> draw;
};

void Fill(Bitmap& b) {
  // SetRun includes its end, so Width() - 1 fills each row to the right edge.
  for (int y = 0; y < b.Height(); ++y) b.SetRun(y, 0, b.Width() - 1);
}

void Pattern(Bitmap& b) {
  // Shapes touching every edge, diagonal contacts, isolated pixels.
  for (int y = 0; y < b.Height(); ++y) {
    for (int x = 0; x < b.Width(); ++x) {
      // Column 0 and the bottom row are always set, so shapes touch the left and bottom edges. The
      // modulo terms scatter diagonal contacts and lone pixels.
      if ((x * 7 + y * 3) % 11 == 0 || x == 0 || y == b.Height() - 1 || (x / 5 + y / 4) % 3 == 0) {
        b.Set(x, y);
      }
    }
  }
}

const SmallPage kPages[] = {
    {"empty", 64, 48, [](Bitmap&) {}},
    {"full_black", 40, 30, Fill},
    {"one_pixel", 33, 17, [](Bitmap& b) { b.Set(20, 9); }},
    {"corner_pixels", 29, 11, [](Bitmap& b) { b.Set(0, 0); b.Set(28, 0); b.Set(0, 10); b.Set(28, 10); }},
    {"width_13", 13, 40, Pattern},
    {"width_1001", 1001, 23, Pattern},
    {"one_by_n", 1, 97, [](Bitmap& b) { for (int y = 0; y < 97; y += 3) b.Set(0, y); }},
    {"n_by_one", 97, 1, [](Bitmap& b) { b.SetRun(0, 10, 40); b.Set(96, 0); }},
    {"one_by_one_black", 1, 1, Fill},
    {"large_shape", 700, 420, [](Bitmap& b) {
       // A component too large for a symbol (it goes to the generic region).
       for (int y = 5; y < 410; ++y) b.SetRun(y, 3 + y / 3, 600 - y / 2);
       for (int x = 0; x < 700; x += 9) b.Set(x, 415);
     }},
};

// Each parameter is an index into kPages and whether symbol mode is used.
class SmallPageRoundTrip : public ::testing::TestWithParam<std::tuple<int, bool>> {};

TEST_P(SmallPageRoundTrip, DecodesToTheInputPixels) {
  PIXDOC_REQUIRE_TOOLS("jbig2dec");
  const SmallPage& p = kPages[std::get<0>(GetParam())];
  const bool symbol_mode = std::get<1>(GetParam());
  Bitmap page(p.width, p.height);
  p.draw(page);
  pixdoc::testing::ScratchFolder dir;
  WriteBmp(page, dir / "in.bmp");
  std::vector<std::string> args;
  // Symbol mode is run at threshold 0.9. Generic mode passes only the file.
  if (symbol_mode) args = {"-s", "-t", "0.9"};
  args.push_back((dir / "in.bmp").string());
  const RunResult r = RunEncoder(args);
  ASSERT_EQ(r.status, 0) << r.err;
  Bitmap decoded;
  ASSERT_TRUE(DecodeWithJbig2dec(r.out, dir, decoded)) << p.name;
  // Symbol mode is exact too on these pages: every symbol here is unique
  // or an exact repeat.
  EXPECT_TRUE(decoded == page) << p.name;
}

// Every page runs in both modes, and each instance is named after the page, for example
// "empty_symbol" or "empty_generic".
INSTANTIATE_TEST_SUITE_P(Pages, SmallPageRoundTrip,
                         ::testing::Combine(::testing::Range(0, static_cast<int>(std::size(kPages))),
                                            ::testing::Bool()),
                         [](const auto& param_info) {
                           return std::string(kPages[std::get<0>(param_info.param)].name) +
                                  (std::get<1>(param_info.param) ? "_symbol" : "_generic");
                         });

TEST(GenericMode, TextPageIsLossless) {
  PIXDOC_REQUIRE_TOOLS("jbig2dec");
  // Generic mode must reproduce the page exactly, noise included.
  for (bool noisy : {false, true}) {
    const Bitmap page = TextPage(3, noisy);
    pixdoc::testing::ScratchFolder dir;
    WriteBmp(page, dir / "page.bmp");
    const RunResult r = RunEncoder({(dir / "page.bmp").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    Bitmap decoded;
    ASSERT_TRUE(DecodeWithJbig2dec(r.out, dir, decoded));
    EXPECT_TRUE(decoded == page) << "noisy " << noisy;
  }
}

TEST(SymbolMode, TextPageDiffersOnlyByEdgeNoiseAtEveryThreshold) {
  PIXDOC_REQUIRE_TOOLS("jbig2dec");
  for (bool noisy : {false, true}) {
    const Bitmap page = TextPage(3, noisy);
    pixdoc::testing::ScratchFolder dir;
    WriteBmp(page, dir / "page.bmp");
    // Generic output of the same page sets the size bar for symbol mode on clean text.
    size_t generic_size = 0;  // what symbol mode must beat on clean text
    {
      const RunResult g = RunEncoder({(dir / "page.bmp").string()});
      ASSERT_EQ(g.status, 0);
      generic_size = g.out.size();
    }
    for (const char* t : {"0.4", "0.5", "0.6", "0.7", "0.8", "0.85", "0.9"}) {
      const RunResult r = RunEncoder({"-s", "-t", t, (dir / "page.bmp").string()});
      ASSERT_EQ(r.status, 0) << r.err;
      Bitmap decoded;
      ASSERT_TRUE(DecodeWithJbig2dec(r.out, dir, decoded)) << t;
      // The largest differing piece must be at most 20 pixels at every threshold, and 0 on clean
      // text.
      const int piece = LargestDifferencePiece(page, decoded);
      EXPECT_GE(piece, 0);
      EXPECT_LE(piece, 20) << "threshold " << t << " noisy " << noisy;
      if (!noisy) {
        EXPECT_EQ(piece, 0) << "clean text repeats exactly, threshold " << t;
      }
      // On clean text, symbol mode must also produce less output than generic mode at every
      // threshold.
      if (!noisy) {
        EXPECT_LT(r.out.size(), generic_size) << "threshold " << t;
      }
    }
  }
}

TEST(SymbolMode, DitheredPictureIsCodedLosslessly) {
  PIXDOC_REQUIRE_TOOLS("jbig2dec");
  // Far more isolated dots than any text page has components.
  Bitmap page(700, 700);
  // Dots sit on even rows only, offset by one column on alternate rows: 350 rows of 350 dots. No
  // two dots touch, even diagonally.
  for (int y = 0; y < 700; y += 2) {
    for (int x = (y / 2) % 2; x < 700; x += 2) page.Set(x, y);
  }
  pixdoc::testing::ScratchFolder dir;
  WriteBmp(page, dir / "dots.bmp");
  const RunResult r = RunEncoder({"-s", (dir / "dots.bmp").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  Bitmap decoded;
  ASSERT_TRUE(DecodeWithJbig2dec(r.out, dir, decoded));
  EXPECT_TRUE(decoded == page);
}

TEST(Input, BlackFirstPaletteAndGreyImagesAreReadAsTheyLook) {
  PIXDOC_REQUIRE_TOOLS("jbig2dec");
  pixdoc::testing::ScratchFolder dir;
  Bitmap page(37, 21);
  Pattern(page);
  // The same pattern written with a black-first palette must still decode to the same pixels.
  WriteBmp(page, dir / "black_first.bmp", true);
  RunResult r = RunEncoder({(dir / "black_first.bmp").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  Bitmap decoded;
  ASSERT_TRUE(DecodeWithJbig2dec(r.out, dir, decoded));
  EXPECT_TRUE(decoded == page);

  // Grey levels 127 and below are black, 128 and above white.
  PIX* grey = pixCreate(4, 2, 8);
  const int levels[] = {0, 127, 128, 255, 60, 200, 127, 128};
  for (int i = 0; i < 8; ++i) pixSetPixel(grey, i % 4, i / 4, levels[i]);
  pixWrite((dir / "grey.png").string().c_str(), grey, IFF_PNG);
  pixDestroy(&grey);
  r = RunEncoder({"-s", (dir / "grey.png").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_TRUE(DecodeWithJbig2dec(r.out, dir, decoded));
  ASSERT_EQ(decoded.Width(), 4);
  ASSERT_EQ(decoded.Height(), 2);
  // Levels below 128 must decode as black, which reads as 1.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(decoded.Get(i % 4, i / 4), levels[i] < 128 ? 1 : 0) << i;
}

}  // namespace
}  // namespace pixdoc::jbig2::test
