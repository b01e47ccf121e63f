// Frame checks and their messages, the colour texts, the box fit, the page
// geometry, the decision table and the verdict.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <filesystem>

#include "platform/imaging/image_view.h"
#include "src/image/colour_description.h"
#include "src/image/image_class.h"
#include "src/image/image_log.h"
#include "src/image/page_encoding.h"
#include "src/image/page_geometry.h"
#include "src/image/read_frame_params.h"
#include "src/util/fit_scale.h"
#include "src/util/round_half_even.h"
#include "tests/imaging/fixture_images.h"
#include "tests/support/error_message.h"

namespace pixdoc {
namespace {

using testing::MessageOf;
using testing::ScratchFolder;
using testing::TiffPage;

// Builds a generated TIFF page with the given bits per sample and samples per pixel, 10 by 6
// pixels unless told otherwise.
TiffPage Page(int bits, int samples, int width = 10, int height = 6) {
  return testing::GeneratedPage(bits, samples, width, height);
}

// Each case is set up so that exactly one check fails, and the table order shows which check runs
// first when several could apply. The message carries the path, and where the codec gave a reason,
// that reason follows the path.
TEST(ReadFrameParams, ChecksInOrderWithTheirMessages) {
  ScratchFolder dir;
  const std::string three = dir.File("three.tif");
  testing::WriteTiff(three, {Page(1, 1), Page(8, 3), Page(8, 1)});
  const std::string missing = dir.File("missing.tif");
  const std::string empty = dir.File("empty.tif");
  testing::WriteBytes(empty, {});
  // A directory with an image extension, so the extension alone cannot make it pass as a file.
  const std::string folder = dir.File("x.jpg");
  std::filesystem::create_directory(folder);
  // A .tif name over plain text must still count as an unknown type.
  const std::string text = dir.File("notes.tif");
  testing::WriteBytes(text, {'n', 'o', 't', 'e', 's'});
  const std::string cut = dir.File("cut.jpg");
  {
    auto pix = testing::ColourPicture(256, 128);
    ASSERT_EQ(pixWriteJpeg(cut.c_str(), pix.get(), 90, 0), 0);
    auto bytes = testing::ReadBytes(cut);
    // Keeping only the first half of a valid JPEG lets the type be recognised while decoding
    // fails.
    bytes.resize(bytes.size() / 2);
    testing::WriteBytes(cut, bytes);
  }
  const std::string noFrames = dir.File("none.gif");
  testing::WriteGif(noFrames, {});
  const std::string badHeader = dir.File("bad.tif");
  // Eight bytes that open like a TIFF header, so the type check would pass, but the codec refuses
  // to give frame information.
  testing::WriteBytes(badHeader, {'I', 'I', 42, 0, 0xff, 0xff, 0, 0});

  struct Case { std::string path; int index; std::string message; };
  const Case cases[] = {
      {missing, -1, "文件不存在!" + missing},  // the missing file comes first
      {three, -1, "序号不能为负数!-1"},
      {folder, 0, "图像信息获取失败!" + folder + " (是一个目录,不是图像文件)"},
      // The codec's reason follows the path where the codec gave one.
      {badHeader, 0, "图像信息获取失败!" + badHeader + " (not a readable TIFF)"},
      {empty, 0, "未知的图像类型!" + empty},
      {text, 0, "未知的图像类型!" + text},
      {cut, 0, "图像加载失败!" + cut + " (damaged JPEG)"},
      {noFrames, 0, "不是合法的图像文件!" + noFrames},
      {three, 3, "序号不能超过!2"},
      {cut, 1, "图像加载失败!" + cut + " (no such frame)"},
  };
  // A fresh reader per case keeps state from one failure out of the next check.
  for (const Case& c : cases) {
    imaging::ParamReader reader;
    EXPECT_EQ(MessageOf([&] { ReadFrameParams(reader, c.path, c.index); }), c.message)
        << c.path << " " << c.index;
  }
  // Every valid index of the three-page file succeeds and reports the whole file's frame count,
  // not the index.
  for (int i = 0; i < 3; ++i) {
    imaging::ParamReader reader;
    EXPECT_TRUE(ReadFrameParams(reader, three, i));
    EXPECT_EQ(reader.Params().frameCount, 3);
  }
}

// The reader keeps the JPEG it decoded while reading parameters, and the view can take that bitmap
// instead of decoding again.
TEST(ReadFrameParams, JpegIsDecodedOnceAndHandedOver) {
  ScratchFolder dir;
  const std::string path = dir.File("a.jpg");
  auto pix = testing::ColourPicture(40, 20);
  ASSERT_EQ(pixWriteJpeg(path.c_str(), pix.get(), 90, 0), 0);
  imaging::ParamReader reader;
  ReadFrameParams(reader, path, 0);
  ASSERT_NE(reader.Bitmap(), nullptr);
  imaging::ImageView view;
  view.SetFrameIndex(1);
  // Adoption is refused when the view is set to a different frame than the one the reader decoded.
  EXPECT_FALSE(view.AdoptLoaded(reader, path)) << "another frame";
  view.SetFrameIndex(0);
  EXPECT_TRUE(view.AdoptLoaded(reader, path));
  EXPECT_EQ(pixGetWidth(view.Bitmap()), 40);
  // After a successful adoption the view owns the bitmap and the reader no longer holds it.
  EXPECT_EQ(reader.Bitmap(), nullptr);
}

// Only five pairs of samples per pixel and bits per sample get a name; every other pair, including
// 16-bit and all-zero, maps to the unknown text.
TEST(ColourDescription, Table) {
  struct Case { int samples, bits; const char* text; };
  const Case cases[] = {{1, 1, "黑白二值"}, {1, 4, "位深度4"},    {1, 8, "8位/灰度"},
                        {3, 8, "24位真彩色"}, {4, 8, "32位真彩色"}, {1, 16, "未知"},
                        {1, 2, "未知"},     {3, 16, "未知"},      {0, 0, "未知"}};
  for (const Case& c : cases) {
    imaging::FrameParams p;
    p.samplesPerPixel = c.samples;
    p.bitsPerSample = c.bits;
    EXPECT_EQ(ColourDescription(p), c.text) << c.samples << "/" << c.bits;
  }
}

TEST(ImageClass, OnlyOneBitOneSampleIsBlackWhite) {
  EXPECT_TRUE(IsBlackWhite(1, 1));
  EXPECT_FALSE(IsBlackWhite(1, 3));
  EXPECT_FALSE(IsBlackWhite(8, 1));
  EXPECT_FALSE(IsBlackWhite(4, 1));
}

// The same rule holds for parameters read from a real 16-bit grey TIFF.
TEST(ColourDescription, SixteenBitGreyIsUnknown) {
  ScratchFolder dir;
  testing::WriteTiff(dir.File("grey16.tif"), {Page(16, 1)});
  imaging::ParamReader reader;
  ReadFrameParams(reader, dir.File("grey16.tif"), 0);
  EXPECT_EQ(ColourDescription(reader.Params()), "未知");
}

// The scale is the smaller of new width over width and new height over height, and both sides are
// written back scaled. Example: 4000 by 3000 into 2000 by 2000 gives min(0.5, 0.667) = 0.5, so
// 2000 by 1500. Inputs that are zero or negative are rejected first; a side that rounds to zero is
// rejected after scaling, so 5 by 2 at 0.2 fails on a height of 0.4 rounding to 0.
TEST(FitScale, Table) {
  struct Case { int w, h, nw, nh; double scale; int fw, fh; const char* message; };
  const Case cases[] = {
      {4000, 3000, 2000, 2000, 0.5, 2000, 1500, nullptr},
      {100, 50, 200, 200, 2.0, 200, 100, nullptr},
      {100, 100, 50, 50, 0.5, 50, 50, nullptr},  // tie: a
      {5, 2, 1, 100, 0.2, 1, 0, "新高度不能为0!"},
      {3, 1, 1, 1, 0, 0, 0, "新高度不能为0!"},
      {1, 3, 1, 1, 0, 0, 0, "新宽度不能为0!"},
      {0, 5, 1, 1, 0, 0, 0, "宽度不能为0或负数!"},
      {5, -1, 1, 1, 0, 0, 0, "高度不能为0或负数!"},
      {5, 5, 0, 1, 0, 0, 0, "新宽度不能为0或负数!"},
      {5, 5, 1, -3, 0, 0, 0, "新高度不能为0或负数!"},
      {0, 0, 0, 0, 0, 0, 0, "宽度不能为0或负数!"},
  };
  for (const Case& c : cases) {
    int nw = c.nw, nh = c.nh;
    // Error cases ignore the expected scale and sizes in the table.
    if (c.message) {
      EXPECT_EQ(MessageOf([&] { FitScale(c.w, c.h, nw, nh); }), c.message) << c.w << "x" << c.h;
    } else {
      EXPECT_DOUBLE_EQ(FitScale(c.w, c.h, nw, nh), c.scale);
      EXPECT_EQ(nw, c.fw);
      EXPECT_EQ(nh, c.fh);
    }
  }
  // Halves go to the even neighbour: 5 x 0.5 = 2.5 -> 2, 7 x 0.5 = 3.5 -> 4.
  int nw = 3, nh = 100;
  FitScale(6, 5, nw, nh);
  EXPECT_EQ(nh, 2);
  nw = 3, nh = 100;
  FitScale(6, 7, nw, nh);
  EXPECT_EQ(nh, 4);
}

// Points are pixels times 72 over dpi, rounded half to even: 2480 at 300 is 595.2, giving 595, and
// 5 at 144 is 2.5, giving 2. A zero or negative dpi is treated as 96, so 960 pixels still give
// 720.
TEST(PageGeometry, PointsRoundHalvesToEven) {
  struct Case { int pixels, dpi; long long points; };
  const Case cases[] = {{2480, 300, 595}, {3508, 300, 842}, {960, 96, 720}, {480, 96, 360},
                        {5, 144, 2},      {7, 144, 4},      {1, 144, 0},    {3, 144, 2},
                        {960, 0, 720},    {960, -300, 720}};
  for (const Case& c : cases)
    EXPECT_EQ(PagePoints(c.pixels, c.dpi), c.points) << c.pixels << " @ " << c.dpi;
  // A page is never begun at side 0: a real frame under half a point gets 1.
  const Case sides[] = {{1, 144, 1}, {1, 300, 1}, {100, 20000, 1}, {3, 144, 2}, {2480, 300, 595}};
  // PageSidePoints raises a zero result to 1: 100 pixels at 20000 dpi is 0.36 points, giving 1.
  for (const Case& c : sides)
    EXPECT_EQ(PageSidePoints(c.pixels, c.dpi), c.points) << c.pixels << " @ " << c.dpi;
  EXPECT_EQ(RoundHalfEven(-2.5), -2);
  EXPECT_EQ(RoundHalfEven(-3.5), -4);
  // A value just below one half must round to 0, not be pushed up to 1.
  EXPECT_EQ(RoundHalfEven(0.49999999999999994), 0);
}

// A fax sheet keeps its proportions: the width at the horizontal resolution,
// the height at the vertical one (an A4 fax in fine and in standard mode).
TEST(PageGeometry, EachSideTakesItsOwnResolution) {
  // A missing or non-positive resolution on one side takes the other side's value; with neither
  // side given, both become 96.
  struct Case { int xdpi, ydpi, x, y; };
  for (const Case& c : {Case{204, 196, 204, 196}, Case{204, 98, 204, 98}, Case{300, 0, 300, 300},
                        Case{0, 200, 200, 200}, Case{0, 0, 96, 96}, Case{-5, 300, 300, 300}}) {
    const PageResolution dpi = PageResolutionOf(c.xdpi, c.ydpi);
    EXPECT_EQ(dpi.x, c.x) << c.xdpi << " x " << c.ydpi;
    EXPECT_EQ(dpi.y, c.y) << c.xdpi << " x " << c.ydpi;
  }
  // 1728 times 72 over 204 is 609.9, giving 610. 2292 at 196 and 1146 at 98 both come to about
  // 841.96, giving 842, so fine and standard mode give the same page height.
  EXPECT_EQ(PagePoints(1728, 204), 610);
  EXPECT_EQ(PagePoints(2292, 196), 842);
  EXPECT_EQ(PagePoints(1146, 98), 842);
}

// Millimetres are pixels times 25.4 over dpi for each side: 2480 times 25.4 over 300 is 209.973. A
// resolution of 0 falls back to 96.
TEST(ImageLog, SizeLineAndSevenLines) {
  EXPECT_EQ(SizeLine(2480, 3508, 300, 300, "24位真彩色"),
            "    宽高:209.973333333333,297.010666666667mm dpi:300 24位真彩色");
  EXPECT_EQ(SizeLine(960, 480, 96, 96, "8位/灰度"), "    宽高:254,127mm dpi:96 8位/灰度");
  EXPECT_EQ(SizeLine(960, 480, 0, 0, "未知"), "    宽高:254,127mm dpi:96 未知");
  // A fax page: the width at the horizontal resolution, the height at the
  // vertical one; dpi names the horizontal.
  EXPECT_EQ(SizeLine(1728, 2292, 204, 196, "黑白二值"),
            "    宽高:215.152941176471,297.024489795918mm dpi:204 黑白二值");
  EXPECT_EQ(SizeLine(1728, 1146, 204, 98, "黑白二值"),
            "    宽高:215.152941176471,297.024489795918mm dpi:204 黑白二值");
  // One direction stated only: square pixels.
  EXPECT_EQ(SizeLine(600, 300, 300, 0, "未知"), "    宽高:50.8,25.4mm dpi:300 未知");

  // AppendImageLog adds its seven lines after whatever the log already holds, ending with a
  // separator line. The second record's verdict line is at index 5 because that log was cleared
  // first.
  std::vector<std::string> log{"earlier"};
  AppendImageLog(log, {"/in/a.tif", 2480, 3508, 300, 300, "黑白二值", 1234, "/out/a.pdf", 99, true});
  const std::vector<std::string> expected{
      "earlier",
      "原图像:/in/a.tif",
      "    宽高:209.973333333333,297.010666666667mm dpi:300 黑白二值",
      " 大小:1234",
      "转换后:/out/a.pdf",
      " 大小:99",
      "处理结果:合格",
      "----------"};
  EXPECT_EQ(log, expected);
  log.clear();
  AppendImageLog(log, {"s", 1, 1, 96, 96, "未知", 5, "o", 6, false});
  EXPECT_EQ(log[5], "处理结果:不合格");
}

// A turned page is named after the size line's own fields; pages that were
// not turned leave the line as it always was.
// Turned pages, then the pages left as scanned because neither way read
// clearly better, then those too large to recognise.
TEST(ImageLogLines, TurnedPagesAreNamedAfterTheSizeLine) {
  // Each tail is appended to the size line. A turn list of only zeros adds nothing, while any
  // non-zero turn lists every page's turn. Unsure pages and pages without text follow, in that
  // order. The log stays at seven lines.
  const struct {
    std::vector<int> turns;
    std::vector<int> unsure;
    std::vector<int> withoutText;
    const char* tail;
  } cases[] = {
      {{}, {}, {}, ""},
      {{0}, {}, {}, ""},
      {{0, 0, 0}, {}, {}, ""},
      {{90}, {}, {}, " 旋转:90"},
      {{270}, {}, {}, " 旋转:270"},
      {{0, 180, 0}, {}, {}, " 旋转:0,180,0"},
      {{0}, {1}, {}, " 方向不确定:1"},
      {{0, 90, 0, 0}, {1, 3}, {4}, " 旋转:0,90,0,0 方向不确定:1,3 页面超出识别尺寸,无文字层:4"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> log;
    ImageLogFacts facts{"/in/a.tif", 2480, 3508, 300, 300, "黑白二值", 1234, "/out/a.pdf", 99,
                        true};
    facts.pageTurns = c.turns;
    facts.pagesUnsurelyTurned = c.unsure;
    facts.pagesWithoutText = c.withoutText;
    AppendImageLog(log, facts);
    ASSERT_EQ(log.size(), 7u);
    EXPECT_EQ(log[1], std::string("    宽高:209.973333333333,297.010666666667mm dpi:300 黑白二值") +
                          c.tail);
    EXPECT_EQ(log[5], "处理结果:合格");
  }
}

// An output qualifies only when its size is above zero and no larger than the source, which is the
// second argument. The five-billion cases need sizes wider than 32 bits.
TEST(Verdict, NotLargerThanTheSourceAndNotEmpty) {
  EXPECT_TRUE(IsQualified(1000, 1000));   // equal size
  EXPECT_FALSE(IsQualified(1001, 1000));  // one byte larger
  EXPECT_TRUE(IsQualified(1, 1000));
  EXPECT_FALSE(IsQualified(0, 1000));     // missing or empty output
  EXPECT_FALSE(IsQualified(0, 0));
  EXPECT_TRUE(IsQualified(5'000'000'000ULL, 5'000'000'000ULL));
  EXPECT_FALSE(IsQualified(5'000'000'001ULL, 5'000'000'000ULL));
}

// Black-and-white pages go to JBIG2 through BMP when that setting is on, whatever the JPEG 2000
// setting says, and otherwise to TIFF G4. Colour pages go to JPEG 2000 when its setting is on, and
// otherwise to JPEG.
TEST(DecisionTable, RoutesAndEncoderValues) {
  struct Case { bool bw, toJbig2, toJp2; PageWriter writer; const char* ext; const char* type; };
  const Case cases[] = {
      {true, true, true, PageWriter::Jbig2ViaBmp, ".jb2", "JBIG2"},
      {true, true, false, PageWriter::Jbig2ViaBmp, ".jb2", "JBIG2"},
      {true, false, true, PageWriter::TiffG4, ".tif", "TIFF"},
      {false, true, true, PageWriter::Jpeg2000, ".jp2", "JPEG2000"},
      {false, false, false, PageWriter::Jpeg, ".jpg", "JPEG"},
  };
  for (const Case& c : cases) {
    ConversionSettings s;
    s.BwToJbig2 = c.toJbig2;
    s.ColourToJpeg2000 = c.toJp2;
    const PageRoute r = ChoosePageRoute(c.bw, s);
    EXPECT_EQ(r.writer, c.writer);
    EXPECT_STREQ(r.extension, c.ext);
    EXPECT_STREQ(r.pdfImageType, c.type);
  }
  // The JPEG 2000 rate is the setting divided by 1000, so 15 gives 0.015.
  EXPECT_DOUBLE_EQ(Jpeg2000Rate(15), 0.015);
  EXPECT_DOUBLE_EQ(Jpeg2000Rate(1000), 1.0);
  // The JBIG2 threshold is 0.4 plus 0.0005 per step, so 1000 gives 0.9.
  EXPECT_DOUBLE_EQ(Jbig2Threshold(0), 0.4);
  EXPECT_DOUBLE_EQ(Jbig2Threshold(1), 0.4005);
  EXPECT_DOUBLE_EQ(Jbig2Threshold(1000), 0.9);
}

}  // namespace
}  // namespace pixdoc
