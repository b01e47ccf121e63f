// The encoder's reader of 1-bit BMP pages: the same pixels as Leptonica
// reads for ordinary pages, and pages above Leptonica's 400-megapixel limit
// (an A0 page at 600 dpi has 558 megapixels) read as well.
#include <gtest/gtest.h>
#include <leptonica/allheaders.h>

#include <cstdint>
#include <fstream>
#include <functional>

#include "helpers/jbig2/image_input.h"
#include "tests/jbig2/test_pages.h"
#include "tests/support/scratch_folder.h"

namespace pixdoc::jbig2::test {
namespace {

// Writes the low `bytes` bytes of v, least significant first, as BMP headers need; Put(out, 40, 4)
// gives 28 00 00 00.
void Put(std::ofstream& out, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.put(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// A 1-bit BMP whose pixel (x, y) is black when black(x, y); written row by
// row. White is palette entry 0 unless blackFirst. A negative height stores
// the rows top-down.
void WriteBmpRows(const std::string& path, int width, int height, bool topDown, bool blackFirst,
                  const std::function<bool(int, int)>& black) {
  std::ofstream out(path, std::ios::binary);
  // BMP rows are padded to whole 4-byte words: width 37 gives (37+31)/32*4 = 4 bytes, and width
  // 3000 gives 376.
  const std::uint32_t rowBytes = (static_cast<std::uint32_t>(width) + 31) / 32 * 4;
  // A 14-byte file header, a 40-byte info header and two 4-byte palette entries put the pixels at
  // byte 62.
  const std::uint32_t offset = 14 + 40 + 8;
  out.put('B');
  out.put('M');
  Put(out, offset + rowBytes * static_cast<std::uint32_t>(height), 4);
  Put(out, 0, 4);
  Put(out, offset, 4);
  Put(out, 40, 4);
  Put(out, static_cast<std::uint32_t>(width), 4);
  // A negative height marks top-down row order; the cast stores its two's-complement bytes.
  Put(out, static_cast<std::uint32_t>(topDown ? -height : height), 4);
  Put(out, 1, 2);
  Put(out, 1, 2);
  Put(out, 0, 4);
  Put(out, rowBytes * static_cast<std::uint32_t>(height), 4);
  // BMP stores resolution in pixels per metre: 600 / 0.0254 is about 23622, which the reader must
  // turn back into 600 ppi.
  Put(out, 23622, 4);  // 600 dpi
  Put(out, 23622, 4);
  // Two palette colours are used; the next field, 0, counts all of them as important.
  Put(out, 2, 4);
  Put(out, 0, 4);
  const std::uint32_t white = 0x00FFFFFF, dark = 0;
  Put(out, blackFirst ? dark : white, 4);
  Put(out, blackFirst ? white : dark, 4);
  std::vector<char> row(rowBytes);
  for (int i = 0; i < height; ++i) {
    // Bottom-up files store the last image row first: height 21 writes y = 20 at i = 0.
    const int y = topDown ? i : height - 1 - i;
    std::fill(row.begin(), row.end(), 0);
    for (int x = 0; x < width; ++x) {
      // A set bit selects palette entry 1, which is black unless blackFirst; the leftmost pixel
      // takes the top bit, so x = 9 sets 0x40 in byte 1.
      if (black(x, y) != blackFirst) row[static_cast<size_t>(x / 8)] |= static_cast<char>(0x80 >> (x % 8));
    }
    out.write(row.data(), static_cast<std::streamsize>(row.size()));
  }
}

struct BmpCase {
  const char* name;
  int width;
  int height;
  bool topDown;
  bool blackFirst;
};

class BilevelBmp : public ::testing::TestWithParam<BmpCase> {};

TEST_P(BilevelBmp, SamePixelsAsLeptonica) {
  const BmpCase& c = GetParam();
  pixdoc::testing::ScratchFolder dir;
  const std::string path = (dir / "page.bmp").string();
  // Slanted stripes plus the main diagonal make a flipped row order, a mirrored bit order or
  // swapped polarity show up as mismatches.
  auto black = [](int x, int y) { return (x * 7 + y * 3) % 11 < 4 || x == y; };
  WriteBmpRows(path, c.width, c.height, c.topDown, c.blackFirst, black);

  const PageImage page = ReadPageImage(path);
  ASSERT_EQ(page.bitmap.Width(), c.width);
  ASSERT_EQ(page.bitmap.Height(), c.height);
  EXPECT_EQ(page.x_ppi, 600);
  for (int y = 0; y < c.height; ++y)
    for (int x = 0; x < c.width; ++x)
      ASSERT_EQ(page.bitmap.Get(x, y), black(x, y) ? 1 : 0) << x << "," << y;

  if (!c.topDown) {  // Leptonica 1.82 reads bottom-up BMP files only
    PIX* pix = pixRead(path.c_str());
    ASSERT_NE(pix, nullptr);
    // Converting to 8-bit grey makes dark pixels read below 128 whatever order the palette stores
    // black and white in.
    PIX* grey = pixConvertTo8(pix, 0);
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        l_uint32 v = 0;
        pixGetPixel(grey, x, y, &v);
        ASSERT_EQ(page.bitmap.Get(x, y), v < 128 ? 1 : 0) << x << "," << y;
      }
    }
    pixDestroy(&grey);
    pixDestroy(&pix);
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, BilevelBmp,
                         ::testing::Values(BmpCase{"white_first", 37, 21, false, false},
                                           BmpCase{"black_first", 64, 9, false, true},
                                           BmpCase{"top_down", 33, 17, true, false},
                                           BmpCase{"one_column", 1, 5, false, false}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(LargePage, AboveFourHundredMegapixelsIsRead) {
  pixdoc::testing::ScratchFolder dir;
  const std::string path = (dir / "large.bmp").string();
  // 20480 × 20000 is 409,600,000 pixels, just above the limit; each row takes 2560 bytes.
  constexpr int kWidth = 20480, kHeight = 20000;  // 409.6 megapixels
  auto black = [](int x, int y) {
    // A 100 × 40 block plus the last nine pixels of the bottom row; the probes below hit their
    // corners and the pixels just outside them.
    return (y >= 100 && y < 140 && x >= 200 && x < 300) || (y == kHeight - 1 && x >= kWidth - 9);
  };
  WriteBmpRows(path, kWidth, kHeight, false, false, black);

  const PageImage page = ReadPageImage(path);
  ASSERT_EQ(page.bitmap.Width(), kWidth);
  ASSERT_EQ(page.bitmap.Height(), kHeight);
  for (auto [x, y] : {std::pair{200, 100}, {299, 139}, {kWidth - 1, kHeight - 1}, {kWidth - 9, kHeight - 1}})
    EXPECT_EQ(page.bitmap.Get(x, y), 1) << x << "," << y;
  for (auto [x, y] : {std::pair{199, 100}, {300, 139}, {0, 0}, {kWidth - 10, kHeight - 1}, {5, kHeight - 1}})
    EXPECT_EQ(page.bitmap.Get(x, y), 0) << x << "," << y;
}

TEST(LargePage, FileShorterThanItsHeaderIsRefused) {
  pixdoc::testing::ScratchFolder dir;
  const std::string path = (dir / "cut.bmp").string();
  WriteBmpRows(path, 3000, 2000, false, false, [](int, int) { return false; });
  // The header declares 62 + 376 × 2000 = 752,062 bytes, but the file is cut to 384,062, so the
  // reader must detect the short pixel data and throw.
  std::filesystem::resize_file(path, 62 + 384 * 1000);
  EXPECT_THROW(ReadPageImage(path), InputError);
}

}  // namespace
}  // namespace pixdoc::jbig2::test
