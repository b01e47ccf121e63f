/*
 * Helpers shared by the jbig2 tests: they run the built encoder, decode its output with jbig2dec
 * into a Bitmap, write Bitmaps as 1-bit BMP files, measure the largest connected piece where two
 * pages differ, and render a Leptonica text page with optional outline noise. A typical test
 * chains them: TextPage, then WriteBmp, RunEncoder, DecodeWithJbig2dec and finally
 * LargestDifferencePiece on the original and the decoded page.
 */
#include "tests/jbig2/test_pages.h"

#include <leptonica/allheaders.h>

#include <fstream>
#include <random>
#include <sstream>

#include "helpers/jbig2/components.h"
#include "platform/imaging/pix_ptr.h"
#include "tests/support/file_contents.h"

namespace pixdoc::jbig2::test {
namespace {

namespace fs = std::filesystem;

using imaging::PixPtr;

// Any nonzero pixel value becomes a set pixel, so a 1-bit PIX maps its 1 (black) pixels straight
// onto set bits.
Bitmap FromPix(PIX* pix) {
  Bitmap b(pixGetWidth(pix), pixGetHeight(pix));
  for (int y = 0; y < b.Height(); ++y) {
    for (int x = 0; x < b.Width(); ++x) {
      l_uint32 v = 0;
      pixGetPixel(pix, x, y, &v);
      if (v) b.Set(x, y);
    }
  }
  return b;
}

}  // namespace

std::string EncoderPath() { return std::string(PIXDOC_BIN_DIR) + "/jbig2"; }

RunResult RunEncoder(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {EncoderPath()};
  argv.insert(argv.end(), args.begin(), args.end());
  return testing::RunTool(argv);
}

// Returns false when jbig2dec fails, the header is not P4 with positive sizes, or the data is
// shorter than the rows need; `page` is assigned only on success.
bool DecodeWithJbig2dec(const std::string& jbig2, const testing::ScratchFolder& dir, Bitmap& page) {
  const std::string in = dir.File("decode.jb2"), out = dir.File("decode.pbm");
  testing::WriteFile(in, jbig2);
  // Removes the old output so a PBM left by an earlier call in the same folder is never parsed as
  // this call's result.
  fs::remove(out);
  if (testing::RunTool({"jbig2dec", "-q", "-o", out, in}).status != 0) return false;
  // jbig2dec writes binary PBM: "P4", width, height, one whitespace, rows.
  const std::string pbm = testing::ReadFile(out);
  std::istringstream header(pbm);
  std::string magic;
  int w = 0, h = 0;
  header >> magic >> w >> h;
  if (magic != "P4" || w <= 0 || h <= 0) return false;
  // After the height, tellg stands on the single whitespace byte; +1 skips it. For w = 13, each
  // PBM row takes (13+7)/8 = 2 bytes.
  const size_t start = static_cast<size_t>(header.tellg()) + 1;
  const size_t row_bytes = (static_cast<size_t>(w) + 7) / 8;
  if (pbm.size() < start + row_bytes * h) return false;
  page = Bitmap(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // PBM packs the leftmost pixel in the top bit and uses 1 for black; x = 9 reads byte 1 and
      // shifts by 6.
      if ((static_cast<uint8_t>(pbm[start + y * row_bytes + (x >> 3)]) >> (7 - (x & 7))) & 1) page.Set(x, y);
    }
  }
  return true;
}

void WriteBmp(const Bitmap& page, const fs::path& path, bool black_first) {
  // Written byte by byte so that the palette order is exactly as asked.
  const int w = page.Width(), h = page.Height();
  const uint32_t row_bytes = ((static_cast<uint32_t>(w) + 31) / 32) * 4;
  const uint32_t offset = 14 + 40 + 8;
  const uint32_t size = offset + row_bytes * static_cast<uint32_t>(h);
  std::string b;
  auto u16 = [&](uint32_t v) { b += static_cast<char>(v & 0xFF); b += static_cast<char>((v >> 8) & 0xFF); };
  auto u32 = [&](uint32_t v) { u16(v & 0xFFFF); u16(v >> 16); };
  b += "BM";
  u32(size);
  u32(0);
  u32(offset);
  u32(40);
  u32(static_cast<uint32_t>(w));
  // A positive height means bottom-up storage, which is why the rows are written starting from y =
  // h - 1.
  u32(static_cast<uint32_t>(h));
  u16(1);
  u16(1);
  u32(0);
  u32(row_bytes * static_cast<uint32_t>(h));
  u32(11811);  // 300 dpi
  u32(11811);
  u32(2);
  u32(2);
  const uint32_t black = 0x00000000, white = 0x00FFFFFF;
  u32(black_first ? black : white);
  u32(black_first ? white : black);
  for (int y = h - 1; y >= 0; --y) {
    std::string row(row_bytes, '\0');
    for (int x = 0; x < w; ++x) {
      // A set bit selects palette entry 1; with black_first that entry is white, so the bit is set
      // for white pixels instead.
      const bool bit = (page.Get(x, y) == 1) != black_first;
      if (bit) row[x >> 3] = static_cast<char>(row[x >> 3] | (0x80 >> (x & 7)));
    }
    b += row;
  }
  std::ofstream(path, std::ios::binary) << b;
}

// Returns -1 when the sizes differ and 0 when the pages are identical; otherwise it returns the
// pixel count of the largest component of their XOR.
int LargestDifferencePiece(const Bitmap& a, const Bitmap& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return -1;
  Bitmap x(a.Width(), a.Height());
  for (int y = 0; y < a.Height(); ++y) {
    for (int i = 0; i < a.Width(); ++i) {
      if (a.Get(i, y) != b.Get(i, y)) x.Set(i, y);
    }
  }
  int largest = 0;
  for (const Component& c : ExtractComponents(x)) largest = std::max(largest, c.pixels);
  return largest;
}

Bitmap TextPage(int scale, bool noisy) {
  setMsgSeverity(L_SEVERITY_NONE);
  L_BMF* bmf = bmfCreate(nullptr, 10);
  PixPtr pix(pixCreate(420, 300, 1));
  l_int32 overflow = 0;
  const char* text =
      "The harbour town woke slowly that morning, as it always did in the last weeks of "
      "autumn. Fishermen hauled their nets along the quay, arguing about the price of diesel "
      "and the weather forecast, while a baker on Mill Street pulled the first trays of rye "
      "bread from an oven. In 1862 the railway reached the valley: cheese, apples and coal.";
  // Draws in pixel value 1 (black) at x 10 and baseline start 20, wrapping at 400 pixels; any
  // overflow past the 300-row image is ignored.
  pixSetTextblock(pix.get(), bmf, text, 1, 10, 20, 400, 0, &overflow);
  bmfDestroy(&bmf);
  PixPtr scaled(scale > 1 ? pixExpandReplicate(pix.get(), scale) : pixClone(pix.get()));
  Bitmap page = FromPix(scaled.get());
  if (!noisy) return page;
  // The fixed seed gives every run the same noise, so expected results stay reproducible.
  std::mt19937 gen(4242);
  std::bernoulli_distribution flip(0.15);
  Bitmap out = page;
  // Skips the one-pixel border so that every 4-neighbour read stays inside the page.
  for (int y = 1; y + 1 < page.Height(); ++y) {
    for (int x = 1; x + 1 < page.Width(); ++x) {
      const int v = page.Get(x, y);
      // A pixel is on the outline when any 4-neighbour differs from it; each such pixel flips with
      // probability 0.15, judged on the clean page so flips do not spread.
      const bool edge = page.Get(x - 1, y) != v || page.Get(x + 1, y) != v || page.Get(x, y - 1) != v ||
                        page.Get(x, y + 1) != v;
      if (edge && flip(gen)) {
        if (v) {
          out.Clear(x, y);
        } else {
          out.Set(x, y);
        }
      }
    }
  }
  return out;
}

}  // namespace pixdoc::jbig2::test
