// The TIFF classes by which the OCR runner orders its image modes.
#include <gtest/gtest.h>


#include "src/ocr/tiff_class.h"
#include "tests/imaging/fixture_images.h"
#include "tests/support/error_message.h"

namespace pixdoc::ocr {
namespace {

using testing::MessageOf;
using testing::ScratchFolder;

// Builds a 10x6 generated page with the given bits per sample and samples per pixel, so the files
// below differ only in those two values.
testing::TiffPage Page(int bits, int samples) {
  return testing::GeneratedPage(bits, samples, 10, 6);
}

TEST(TiffClass, Table) {
  ScratchFolder dir;
  testing::WriteTiff(dir.File("bw.tif"), {Page(1, 1)});
  testing::WriteTiff(dir.File("grey.tif"), {Page(8, 1)});
  testing::WriteTiff(dir.File("rgb.tif"), {Page(8, 3)});
  testing::WriteTiff(dir.File("grey16.tif"), {Page(16, 1)});
  auto pix = testing::ColourPicture(10, 6);
  ASSERT_EQ(pixWriteJpeg(dir.File("rgb.jpg").c_str(), pix.get(), 90, 0), 0);
  // This file is only eight bytes long. A missing file yields 0, but this one makes TiffClass
  // throw.
  testing::WriteBytes(dir.File("bad.tif"), {'I', 'I', 42, 0, 0xff, 0xff, 0, 0});

  // 1-bit single-sample pages give class 1 and 8-bit three-sample pages give class 2. Grey at 8 or
  // 16 bits, a JPEG and a missing file all give 0.
  EXPECT_EQ(TiffClass(dir.File("bw.tif")), 1);
  EXPECT_EQ(TiffClass(dir.File("grey.tif")), 0);
  EXPECT_EQ(TiffClass(dir.File("rgb.tif")), 2);
  EXPECT_EQ(TiffClass(dir.File("grey16.tif")), 0);
  EXPECT_EQ(TiffClass(dir.File("rgb.jpg")), 0);
  EXPECT_EQ(TiffClass(dir.File("missing.tif")), 0);
  // The thrown message is the fixed text followed directly by the file's path, with no separator
  // between them.
  EXPECT_EQ(MessageOf([&] { static_cast<void>(TiffClass(dir.File("bad.tif"))); }),
            "图像信息获取失败!" + dir.File("bad.tif"));
}

}  // namespace
}  // namespace pixdoc::ocr
