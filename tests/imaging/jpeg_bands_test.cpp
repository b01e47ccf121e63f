// Tall baseline JPEG pages are decoded in two row bands at once; the bands
// must join without a seam, and damage in either band must fail the load.
#include <gtest/gtest.h>
#include <leptonica/allheaders.h>

#include <cmath>

#include "platform/imaging/image_view.h"
#include "tests/imaging/fixture_images.h"

namespace pixdoc::imaging {
namespace {

using testing::ScratchFolder;

// A picture whose colour changes in every row, so a wrong row, a wrong
// chroma neighbour or a shifted band shows in the comparison.
PixPtr StripedPicture(int width, int height) {
  PixPtr pix(pixCreate(width, height, 32));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int r = (x * 7 + y * 3) & 255;
      const int g = static_cast<int>(128 + 100 * std::sin(y / 9.0));
      const int b = (y * 5) & 255;
      pixSetRGBPixel(pix.get(), x, y, r, g, b);
    }
  }
  return pix;
}

// The reference: Leptonica's own reader, one pass over the whole file with
// the same decoder settings.
PixPtr ReferenceDecode(const std::string& path) {
  return PixPtr(pixReadJpeg(path.c_str(), 0, 1, nullptr, 0));
}

TEST(JpegBands, TallPagesDecodeExactlyAsOnePass) {
  ScratchFolder dir;
  // Heights around the band boundary: a multiple of the block row, and not.
  for (const int height : {1024, 1031, 1500, 2053}) {
    for (const bool subsampled : {true, false}) {
      const std::string path = dir.File("tall.jpg");
      auto picture = StripedPicture(333, height);
      // Leptonica writes 4:2:0 by default; pixSetChromaSampling turns it off.
      ASSERT_EQ(pixWriteJpeg(path.c_str(), picture.get(), 85, 0), 0);
      if (!subsampled) {
        FILE* out = fopen(path.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        pixSetChromaSampling(picture.get(), 0);
        ASSERT_EQ(pixWriteStreamJpeg(out, picture.get(), 85, 0), 0);
        fclose(out);
      }
      ImageView view;
      ASSERT_TRUE(view.Load(path)) << height;
      auto reference = ReferenceDecode(path);
      ASSERT_NE(reference, nullptr);
      l_int32 same = 0;
      ASSERT_EQ(pixEqual(view.Bitmap(), reference.get(), &same), 0);
      EXPECT_TRUE(same) << "height " << height << (subsampled ? " 4:2:0" : " 4:4:4");
    }
  }
}

TEST(JpegBands, DamageInEitherBandFailsTheLoad) {
  ScratchFolder dir;
  const std::string path = dir.File("tall.jpg");
  auto picture = StripedPicture(400, 1600);
  ASSERT_EQ(pixWriteJpeg(path.c_str(), picture.get(), 90, 0), 0);
  const auto good = testing::ReadBytes(path);
  // Cut short (the lower band runs out of data), and a stretch of the entropy
  // data in the upper and in the lower part overwritten with a marker that
  // does not belong there.
  const size_t headerEnd = 700;  // beyond the tables of a Leptonica JPEG
  struct Damage {
    const char* what;
    double at;  // fraction of the entropy data
    bool cut;
  };
  for (const Damage& damage : {Damage{"cut", 0.6, true}, Damage{"upper", 0.2, false},
                               Damage{"lower", 0.8, false}}) {
    auto bytes = good;
    const size_t at = headerEnd + static_cast<size_t>((bytes.size() - headerEnd) * damage.at);
    if (damage.cut) {
      bytes.resize(at);
    } else {
      for (size_t i = at; i < at + 64; i += 2) {
        bytes[i] = 0xFF;
        bytes[i + 1] = 0xD3;  // a restart marker in a file without restarts
      }
    }
    testing::WriteBytes(path, bytes);
    ImageView view;
    EXPECT_FALSE(view.Load(path)) << damage.what;
  }
}

}  // namespace
}  // namespace pixdoc::imaging
