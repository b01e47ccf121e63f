// EncodeJbig2 with the JBIG2 encoder this project builds; jbig2dec judges
// the result.
#include <gtest/gtest.h>
#include <leptonica/allheaders.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>

#include "platform/imaging/pix_ptr.h"
#include "src/encode/encode_jbig2.h"
#include "src/util/temp_files.h"
#include "tests/support/outside_tools.h"
#include "tests/support/scratch_folder.h"

namespace pixdoc {
namespace {

namespace fs = std::filesystem;

using imaging::PixPtr;

// Tests run only when the project's encoder is built and jbig2dec is installed; otherwise SetUp
// skips them.
class RealEncoderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    encoder_ = std::string(PIXDOC_BIN_DIR) + "/jbig2";
    if (!fs::exists(encoder_)) GTEST_SKIP() << "no encoder built at " << encoder_;
    PIXDOC_REQUIRE_TOOLS("jbig2dec");
    folder_ = fs::path(scratch_.Path()).parent_path();
    SetTempFolder((folder_ / "temp").string());
  }
  std::string Path(const std::string& name) const { return (folder_ / name).string(); }

  // The PBM is written beside the JBIG2 file. Null is returned when jbig2dec fails, which the
  // callers catch with ASSERT_TRUE.
  PixPtr Decode(const std::string& jbig2File) {
    const std::string pbm = jbig2File + ".pbm";
    if (testing::RunTool({"jbig2dec", "-q", "-t", "pbm", "-o", pbm, jbig2File}).status != 0)
      return nullptr;
    return PixPtr(pixRead(pbm.c_str()));
  }

  std::string encoder_;
  testing::ScratchFolder scratch_;
  fs::path folder_;
};

// Glyph-like marks repeated across the page, so symbol mode has classes to
// build, plus a rule that is no symbol.
PixPtr MakeTextLikePage() {
  // There are 6 rows x 20 columns of marks. Each is a 4x24 stem with a 16x4 bar at its top or
  // bottom, alternating like a checkerboard, so two shapes repeat. A 620x3 rule runs across at y =
  // 300.
  PixPtr page(pixCreate(640, 320, 1));
  for (int row = 0; row < 6; ++row) {
    for (int col = 0; col < 20; ++col) {
      const int x = 20 + col * 30, y = 20 + row * 45;
      pixRasterop(page.get(), x, y, 4, 24, PIX_SET, nullptr, 0, 0);
      if ((row + col) % 2) pixRasterop(page.get(), x, y, 16, 4, PIX_SET, nullptr, 0, 0);
      else pixRasterop(page.get(), x, y + 20, 16, 4, PIX_SET, nullptr, 0, 0);
    }
  }
  pixRasterop(page.get(), 10, 300, 620, 3, PIX_SET, nullptr, 0, 0);
  return page;
}

TEST_F(RealEncoderTest, BilevelPageDecodesToTheSamePixels) {
  PixPtr page = MakeTextLikePage();
  for (const char* name : {"page.bmp", "page.tif"}) {
    SCOPED_TRACE(name);
    const std::string input = Path(name);
    ASSERT_EQ(pixWrite(input.c_str(), page.get(),
                       std::string(name).ends_with(".bmp") ? IFF_BMP : IFF_TIFF_G4), 0);
    // Thresholds at both clamp ends and in between; the decoded page must match the source exactly
    // at each one.
    for (double threshold : {0.4, 0.85, 0.9}) {
      const std::string output = Path("out.jb2");
      EncodeJbig2(encoder_, input, output, threshold);
      PixPtr decoded = Decode(output);
      ASSERT_TRUE(decoded) << "threshold " << threshold;
      l_int32 same = 0;
      pixEqual(decoded.get(), page.get(), &same);
      EXPECT_TRUE(same) << "threshold " << threshold;
    }
  }
  EXPECT_FALSE(fs::exists(folder_ / "temp" / kJbig2WorkBmpName));
}

TEST_F(RealEncoderTest, GreyPageIsEncodedAsItsThresholdedBits) {
  // A width of 97 makes each 1-bit row end partway through a byte.
  PixPtr grey(pixCreate(97, 61, 8));  // width not a multiple of 8
  for (int y = 0; y < 61; ++y)
    for (int x = 0; x < 97; ++x) pixSetPixel(grey.get(), x, y, (x * 7 + y * 3) % 256);
  const std::string input = Path("grey.png");
  ASSERT_EQ(pixWrite(input.c_str(), grey.get(), IFF_PNG), 0);
  const std::string output = Path("grey.jb2");
  EncodeJbig2(encoder_, input, output, 0.85);
  PixPtr decoded = Decode(output);
  ASSERT_TRUE(decoded);
  // Expected bits follow the same below-128-is-black rule the echo tests check on the work BMP.
  PixPtr expected(pixThresholdToBinary(grey.get(), 128));
  l_int32 same = 0;
  pixEqual(decoded.get(), expected.get(), &same);
  EXPECT_TRUE(same);
  EXPECT_FALSE(fs::exists(folder_ / "temp" / kJbig2WorkBmpName));
}

}  // namespace
}  // namespace pixdoc
