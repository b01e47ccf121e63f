// Text regions with refined instances, decoded by jbig2dec: every refined
// instance comes back as its exact bitmap, whatever its size relative to
// the symbol and wherever the symbol lies in it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "helpers/jbig2/segment_writer.h"
#include "helpers/jbig2/symbol_classifier.h"
#include "helpers/jbig2/symbol_dictionary.h"
#include "helpers/jbig2/text_region.h"
#include "tests/jbig2/test_pages.h"

namespace pixdoc::jbig2::test {
namespace {

// A ring with a bar: holes, diagonals and straight edges.
Bitmap Glyph(int w, int h, int seed) {
  Bitmap b(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const int cx = 2 * x - (w - 1), cy = 2 * y - (h - 1);
      const int r = cx * cx * h * h + cy * cy * w * w;
      const int outer = w * w * h * h;
      if ((r <= outer && r >= outer / 3) || (y == h / 2 && x >= w / 3) || ((x * 5 + y * 3 + seed) % 17 == 0)) {
        b.Set(x, y);
      }
    }
  }
  return b;
}

// The glyph with edge noise: a few pixels flipped.
Bitmap Noisy(const Bitmap& g, int seed) {
  Bitmap b = g;
  for (int y = 0; y < b.Height(); ++y) {
    for (int x = 0; x < b.Width(); ++x) {
      if ((x * 7 + y * 11 + seed) % 23 == 0) {
        if (b.Get(x, y)) {
          b.Clear(x, y);
        } else {
          b.Set(x, y);
        }
      }
    }
  }
  return b;
}

struct Case {
  const char* name;
  int sym_w, sym_h;      // the symbol
  int w, h;              // the exact bitmap drawn
  int ref_dx, ref_dy;    // the symbol's corner inside it
  bool blank;            // an all-white exact bitmap
};

// Odd and even size differences of both signs (the decoder halves them,
// rounding down), references sticking out on every side.
const Case kCases[] = {
    {"same_size", 12, 16, 12, 16, 0, 0, false},
    {"wider_by_one", 12, 16, 13, 16, 0, 0, false},
    {"narrower_by_one", 12, 16, 11, 16, -1, 0, false},
    {"narrower_by_three", 14, 18, 11, 17, -1, 0, false},
    {"taller_by_two", 10, 14, 10, 16, 0, 1, false},
    {"shorter_by_one", 10, 15, 10, 14, 0, -1, false},
    {"shifted_reference", 16, 20, 17, 19, 2, -2, false},
    {"tiny_from_large", 20, 24, 1, 1, -5, -5, false},
    {"blank", 9, 9, 9, 10, 0, 0, true},
    {"wide", 90, 12, 93, 11, -2, 1, false},
};

TEST(RefinementRoundTrip, RefinedInstancesDecodeToTheirExactBitmaps) {
  PIXDOC_REQUIRE_TOOLS("jbig2dec");
  for (const Case& c : kCases) {
    std::vector<Bitmap> symbols = {Glyph(c.sym_w, c.sym_h, 1), Glyph(7, 9, 2)};
    Bitmap exact = c.blank ? Bitmap(c.w, c.h) : Noisy(Glyph(c.w, c.h, 1), 3);
    std::vector<Bitmap> refined;
    std::vector<SymbolInstance> instances;
    const int page_w = 6 * (std::max(c.w, c.sym_w) + 12) + 10, page_h = 120;
    Bitmap page(page_w, page_h);
    auto draw = [&](const Bitmap& b, int x0, int y0) {
      for (int y = 0; y < b.Height(); ++y) {
        for (int x = 0; x < b.Width(); ++x) {
          if (b.Get(x, y)) page.Set(x0 + x, y0 + y);
        }
      }
    };
    // Plain and refined instances mixed on two lines, each refined one with
    // its own exact bitmap.
    int x = 5;
    for (int k = 0; k < 6; ++k) {
      const int y = 10 + (k % 2) * 50;
      if (k % 3 == 1) {
        instances.push_back({1, x, y});
        draw(symbols[1], x, y);
        x += 12;
        continue;
      }
      Bitmap mine = k == 0 ? exact : Noisy(exact, k);
      if (c.blank) mine = Bitmap(c.w, c.h);
      instances.push_back({0, x, y, static_cast<int>(refined.size()), c.ref_dx, c.ref_dy});
      draw(mine, x, y);
      refined.push_back(std::move(mine));
      x += std::max(c.w, c.sym_w) + 8;
    }
    const SymbolDictionary dict = EncodeSymbolDictionary(symbols);
    TextRegionInput text;
    text.region = {static_cast<uint32_t>(page_w), static_cast<uint32_t>(page_h), 0, 0};
    text.symbols = &symbols;
    text.symbol_ids = &dict.id_of;
    text.instances = &instances;
    text.refined = &refined;
    FileWriter file;
    file.AddPageInformation({static_cast<uint32_t>(page_w), static_cast<uint32_t>(page_h), 0, 0, true});
    const uint32_t d = file.AddSegment(SegmentType::kSymbolDictionary, {}, 1, dict.data);
    file.AddSegment(SegmentType::kImmediateTextRegion, {d}, 1, EncodeTextRegion(text));
    file.AddEndOfPage(1);
    file.AddEndOfFile();
    const std::vector<uint8_t> bytes = file.Take();

    pixdoc::testing::ScratchFolder dir;
    Bitmap decoded;
    ASSERT_TRUE(DecodeWithJbig2dec(std::string(bytes.begin(), bytes.end()), dir, decoded)) << c.name;
    EXPECT_TRUE(decoded == page) << c.name;
  }
}

}  // namespace
}  // namespace pixdoc::jbig2::test
