// Writing: each Save* output read back by the layer itself and, for JPEG
// 2000, judged by size against the requested rate. Recognition work on the
// bitmap.
#include <gtest/gtest.h>

#include "platform/imaging/image_view.h"
#include "platform/imaging/param_reader.h"
#include "tests/imaging/fixture_images.h"

namespace pixdoc::imaging {
namespace {

using testing::ScratchFolder;

// A view holding `pix` as if loaded from a file.
ImageView ViewOf(PIX* pix, const std::string& folder) {
  const std::string path = folder + "source.tif";
  // G4 for 1-bit pictures and ZIP otherwise, both lossless, so the view holds exactly `pix`.
  EXPECT_EQ(pixWriteTiff(path.c_str(), pix, pixGetDepth(pix) == 1 ? IFF_TIFF_G4 : IFF_TIFF_ZIP, "w"), 0);
  ImageView view;
  EXPECT_TRUE(view.Load(path));
  return view;
}

PixPtr ReadBack(const std::string& path) {
  ImageView view;
  EXPECT_TRUE(view.Load(path)) << path;
  // pixClone adds a reference, so the bitmap outlives the local view that owns it.
  return PixPtr(pixClone(view.Bitmap()));
}

// G4 TIFF and BMP are both lossless for bilevel data; each file must match pixel for pixel and
// keep 300 dpi at 1 bit.
TEST(Saving, BilevelRoundTripsExactly) {
  ScratchFolder dir;
  auto bw = testing::BilevelPicture(123, 77);
  pixSetResolution(bw.get(), 300, 300);
  ImageView view = ViewOf(bw.get(), dir.Path());
  view.SaveParams().tiffCompression = TiffCompression::CcittG4;
  ASSERT_TRUE(view.SaveTiff(dir.File("g4.tif")));
  ASSERT_TRUE(view.SaveBmp(dir.File("bw.bmp")));
  for (const char* name : {"g4.tif", "bw.bmp"}) {
    auto back = ReadBack(dir.File(name));
    l_int32 same = 0;
    pixEqual(back.get(), bw.get(), &same);
    EXPECT_TRUE(same) << name;
    ParamReader reader;
    reader.Probe(dir.File(name));
    EXPECT_EQ(reader.Params().xResolution, 300) << name;
    EXPECT_EQ(reader.Params().bitsPerSample, 1) << name;
  }
}

TEST(Saving, G4NeedsABilevelBitmap) {
  ScratchFolder dir;
  auto colour = testing::ColourPicture(20, 10);
  ImageView view = ViewOf(colour.get(), dir.Path());
  // G4 accepts only 1-bit data; on a colour bitmap the save fails and the view is marked aborted.
  view.SaveParams().tiffCompression = TiffCompression::CcittG4;
  EXPECT_FALSE(view.SaveTiff(dir.File("x.tif")));
  EXPECT_TRUE(view.Aborted());
  view.SaveParams().tiffCompression = TiffCompression::Lzw;
  // A later successful save clears the aborted state, so Aborted reflects the most recent
  // operation.
  EXPECT_TRUE(view.SaveTiff(dir.File("x.tif")));
  EXPECT_FALSE(view.Aborted());
}

TEST(Saving, ConvertTo24BitMakesBilevelRgb) {
  ScratchFolder dir;
  auto bw = testing::BilevelPicture(30, 20);
  ImageView view = ViewOf(bw.get(), dir.Path());
  view.ConvertTo24Bit();
  ASSERT_EQ(pixGetDepth(view.Bitmap()), 32);
  l_uint32 v = 0;
  // BlackAt(0, 0) is black and BlackAt(7, 0) is white, so the two pixels must become 0x000000 and
  // 0xffffff.
  pixGetPixel(view.Bitmap(), 0, 0, &v);  // black
  EXPECT_EQ(v & 0xffffff00, 0u);
  pixGetPixel(view.Bitmap(), 7, 0, &v);  // white
  EXPECT_EQ(v & 0xffffff00, 0xffffff00u);
}

TEST(Saving, Jpeg2000LosslessAtRateZero) {
  ScratchFolder dir;
  auto colour = testing::ColourPicture(300, 200);
  ImageView view = ViewOf(colour.get(), dir.Path());
  // A rate of 0 means lossless, so the read-back must be identical and the PSNR infinite.
  view.SaveParams().jpeg2000Rate = 0;
  ASSERT_TRUE(view.SaveJpeg2000(dir.File("a.jp2")));
  auto back = ReadBack(dir.File("a.jp2"));
  EXPECT_EQ(testing::Psnr(back.get(), colour.get()), std::numeric_limits<double>::infinity());
}

TEST(Saving, Jpeg2000SizeFollowsTheRate) {
  ScratchFolder dir;
  auto colour = testing::ColourPicture(400, 300);
  ImageView view = ViewOf(colour.get(), dir.Path());
  // Uncompressed size is 400 * 300 * 3 = 360000 bytes; a rate of 0.015 allows 5400 + 400 bytes and
  // a rate of 0.1 allows 36000 + 400.
  const double raw = 400.0 * 300 * 3;
  for (double rate : {0.015, 0.1}) {
    view.SaveParams().jpeg2000Rate = rate;
    const std::string path = dir.File("r.jp2");
    ASSERT_TRUE(view.SaveJpeg2000(path));
    const double size = static_cast<double>(testing::ReadBytes(path).size());
    // The code stream meets the rate; boxes and headers add a few hundred bytes.
    EXPECT_LE(size, rate * raw + 400) << rate;
    auto back = ReadBack(path);
    // Quality must still hold: above 35 dB at rate 0.1 and above 25 dB at rate 0.015.
    EXPECT_GT(testing::Psnr(back.get(), colour.get()), rate > 0.05 ? 35.0 : 25.0) << rate;
  }
}

TEST(Saving, Jpeg2000OfTinyPictures) {
  ScratchFolder dir;
  // A 3 x 2 picture, smaller than usual code-block sizes, must still save and read back at its
  // width.
  auto colour = testing::ColourPicture(3, 2);
  ImageView view = ViewOf(colour.get(), dir.Path());
  ASSERT_TRUE(view.SaveJpeg2000(dir.File("t.jp2")));
  auto back = ReadBack(dir.File("t.jp2"));
  EXPECT_EQ(pixGetWidth(back.get()), 3);
}

TEST(Saving, JpegAtQuality) {
  ScratchFolder dir;
  auto colour = testing::ColourPicture(256, 128);
  ImageView view = ViewOf(colour.get(), dir.Path());
  view.SaveParams().jpegQuality = 90;
  ASSERT_TRUE(view.SaveJpeg(dir.File("q90.jpg")));
  view.SaveParams().jpegQuality = 0;  // lowest quality, not a default
  ASSERT_TRUE(view.SaveJpeg(dir.File("q0.jpg")));
  EXPECT_GT(testing::Psnr(ReadBack(dir.File("q90.jpg")).get(), colour.get()), 35.0);
  // Quality 0 must give a file under half the size of the quality 90 file, and a PSNR below 30 dB.
  EXPECT_LT(testing::ReadBytes(dir.File("q0.jpg")).size(),
            testing::ReadBytes(dir.File("q90.jpg")).size() / 2);
  EXPECT_LT(testing::Psnr(ReadBack(dir.File("q0.jpg")).get(), colour.get()), 30.0);
}

// With no bitmap loaded, every save fails and the view ends up aborted.
TEST(Saving, EmptyViewSavesNothing) {
  ScratchFolder dir;
  ImageView view;
  EXPECT_FALSE(view.SaveBmp(dir.File("a.bmp")));
  EXPECT_FALSE(view.SaveJpeg(dir.File("a.jpg")));
  EXPECT_FALSE(view.SaveJpeg2000(dir.File("a.jp2")));
  EXPECT_TRUE(view.Aborted());
}

TEST(RecognitionWork, ThresholdCleanCropResampleAndProfiles) {
  ScratchFolder dir;
  PixPtr grey(pixCreate(20, 10, 8));
  pixSetAllArbitrary(grey.get(), 255);
  // A dark 3x2 block, a lone dark pixel and a light-grey pixel.
  for (int y = 2; y < 4; ++y)
    for (int x = 4; x < 7; ++x) pixSetPixel(grey.get(), x, y, 10);
  // Value 20 is under the 128 threshold, so it becomes a single black pixel that
  // RemoveIsolatedPixels must clear.
  pixSetPixel(grey.get(), 15, 8, 20);
  // Value 200 is above the threshold, so it becomes white and row 5 stays empty.
  pixSetPixel(grey.get(), 10, 5, 200);
  ImageView view = ViewOf(grey.get(), dir.Path());
  ASSERT_TRUE(view.ThresholdToBlackWhite(128));
  ASSERT_EQ(pixGetDepth(view.Bitmap()), 1);
  std::vector<int> rows = view.RowDensity();
  ASSERT_EQ(rows.size(), 10u);
  EXPECT_EQ(rows[2], 3);
  EXPECT_EQ(rows[8], 1);
  EXPECT_EQ(rows[5], 0);
  ASSERT_TRUE(view.RemoveIsolatedPixels());
  rows = view.RowDensity();
  EXPECT_EQ(rows[8], 0);
  // The 3 x 2 block survives cleaning: row 3 still has 3 black pixels, and column 5 has 2, from
  // rows 2 and 3.
  EXPECT_EQ(rows[3], 3);
  std::vector<int> columns = view.ColumnDensity();
  ASSERT_EQ(columns.size(), 20u);
  EXPECT_EQ(columns[5], 2);
  // Crops to the block itself at x 4, y 2, size 3 x 2, so both remaining rows are fully black.
  ASSERT_TRUE(view.Crop(4, 2, 3, 2));
  EXPECT_EQ(pixGetWidth(view.Bitmap()), 3);
  EXPECT_EQ(view.RowDensity(), (std::vector<int>{3, 3}));
  ASSERT_TRUE(view.Resample(30, 20));
  EXPECT_EQ(pixGetWidth(view.Bitmap()), 30);
  EXPECT_EQ(pixGetHeight(view.Bitmap()), 20);
}

}  // namespace
}  // namespace pixdoc::imaging
