// Reading every format family: parameters from a probe (no pixels decoded),
// and the pixels a load leaves in the view.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <filesystem>
#include <functional>

#include "platform/imaging/image_view.h"
#include "platform/imaging/param_reader.h"
#include "tests/imaging/fixture_images.h"

namespace pixdoc::imaging {
namespace {

using testing::ScratchFolder;
using testing::TiffPage;

// Packs r, g and b with Leptonica's composeRGBPixel, which leaves the low byte zero; that is why
// every comparison below masks pixels with 0xffffff00 before comparing.
l_uint32 Rgb(int r, int g, int b) {
  l_uint32 v = 0;
  composeRGBPixel(r, g, b, &v);
  return v;
}
// The colour picture's expected value at (x, y), masked to 8 bits per channel; at (13, 7) it is
// Rgb(13, 7, 10), the pixel that ExactColour checks.
l_uint32 ColourAt(int x, int y) { return Rgb(x & 255, y & 255, ((x + y) / 2) & 255); }
l_uint32 GreyAt(int x, int y) {
  const int g = (x * 3 + y) & 255;
  return Rgb(g, g, g);
}
// What a grey level becomes through an n-bit palette or n-bit grey data.
l_uint32 LevelsAt(int x, int y, int bits) {
  // n is the top index of an n-bit palette or grey scale: 3 for 2 bits, 15 for 4.
  const int n = (1 << bits) - 1;
  // The 8-bit ramp value keeps only its top `bits` bits.
  const int index = ((x * 3 + y) & 255) >> (8 - bits);
  // Spreads the index over 0..65535 and keeps the high byte; for 2 bits, index 2 gives 2 * 65535 /
  // 3 = 43690, and 43690 >> 8 = 170; for 4 bits, index 8 gives 34952 >> 8 = 136.
  const int g = (index * 65535 / n) >> 8;
  return Rgb(g, g, g);
}
// Same rule as BilevelPicture: (0, 0) gives 0, even, so black; (7, 0) gives 1, odd, so white.
bool BlackAt(int x, int y) { return (x / 7 + y / 5) % 2 == 0; }

// One TIFF layout and what reading it must yield; the expected resolutions are kept apart from the
// page's own because the reader replaces missing, zero or unitless values.
struct TiffCase {
  const char* name;
  TiffPage page;
  int expectXRes, expectYRes;
  std::function<l_uint32(int, int)> colour;  // null: bilevel frame
};

class TiffReading : public ::testing::TestWithParam<TiffCase> {};

// Writes a one-page TIFF, probes it and then loads it, so both paths are checked against the same
// page.
TEST_P(TiffReading, ProbeAndLoadAgree) {
  const TiffCase& c = GetParam();
  ScratchFolder dir;
  const std::string path = dir.File("page.tif");
  testing::WriteTiff(path, {c.page});

  ParamReader reader;
  reader.SetFrameIndex(0);
  reader.Probe(path);
  ASSERT_FALSE(reader.Aborted());
  const FrameParams& p = reader.Params();
  EXPECT_EQ(p.fileType, FileType::Tiff);
  EXPECT_EQ(p.frameCount, 1);
  EXPECT_EQ(p.width, c.page.width);
  EXPECT_EQ(p.height, c.page.height);
  EXPECT_EQ(p.bitsPerSample, c.page.bitsPerSample);
  EXPECT_EQ(p.samplesPerPixel, c.page.samplesPerPixel);
  EXPECT_EQ(p.xResolution, c.expectXRes);
  EXPECT_EQ(p.yResolution, c.expectYRes);
  // A probe only reads parameters, so the reader must hold no bitmap afterwards.
  EXPECT_EQ(reader.Bitmap(), nullptr) << "a probe decodes nothing";

  ImageView view;
  view.SetFrameIndex(0);
  ASSERT_TRUE(view.Load(path));
  PIX* pix = view.Bitmap();
  ASSERT_NE(pix, nullptr);
  ASSERT_EQ(pixGetWidth(pix), c.page.width);
  ASSERT_EQ(pixGetHeight(pix), c.page.height);
  EXPECT_EQ(view.LoadParams().bitsPerSample, c.page.bitsPerSample);
  // Checks every third row and every fifth column; this is enough to catch shifted rows, swapped
  // channels or wrong levels without visiting every pixel.
  for (int y = 0; y < c.page.height; y += 3) {
    for (int x = 0; x < c.page.width; x += 5) {
      l_uint32 v = 0;
      pixGetPixel(pix, x, y, &v);
      if (c.colour) {
        // Every case with a colour function (grey, palette, 16-bit, CMYK and RGB) must load as a
        // 32-bit bitmap.
        ASSERT_EQ(pixGetDepth(pix), 32);
        ASSERT_EQ(v & 0xffffff00, c.colour(x, y)) << "at " << x << "," << y;
      } else {
        // Bilevel pages stay 1 bit deep, and a 1 in Leptonica means black, matching BlackAt.
        ASSERT_EQ(pixGetDepth(pix), 1);
        ASSERT_EQ(v, BlackAt(x, y) ? 1u : 0u) << "at " << x << "," << y;
      }
    }
  }
}

// A 40 x 20 page at 300 x 300 with the given sample layout and compression; the other TiffPage
// fields keep their defaults.
TiffPage Page(int bits, int samples, int compression) {
  TiffPage p;
  p.width = 40;
  p.height = 20;
  p.bitsPerSample = bits;
  p.samplesPerPixel = samples;
  p.compression = compression;
  p.xResolution = 300;
  p.yResolution = 300;
  return p;
}
// Takes the page by value, applies the change and returns the copy, so one-field variants can be
// written inline in the case list.
TiffPage With(TiffPage p, std::function<void(TiffPage&)> change) {
  change(p);
  return p;
}

// Covers the bilevel codecs, tiling, 2-, 4-, 8- and 16-bit grey and palette data, RGB and CMYK,
// and the resolution rules: a zero horizontal value or no unit gives 96 on both axes, a zero
// vertical value takes the horizontal one, and unequal values are kept.
INSTANTIATE_TEST_SUITE_P(
    Layouts, TiffReading,
    ::testing::Values(
        TiffCase{"g4", Page(1, 1, COMPRESSION_CCITTFAX4), 300, 300, nullptr},
        TiffCase{"g3", Page(1, 1, COMPRESSION_CCITTFAX3), 300, 300, nullptr},
        TiffCase{"packbits_bilevel", Page(1, 1, COMPRESSION_PACKBITS), 300, 300, nullptr},
        TiffCase{"tiled_bilevel", With(Page(1, 1, COMPRESSION_NONE), [](TiffPage& p) { p.tiled = true; }),
                 300, 300, nullptr},
        TiffCase{"grey2", Page(2, 1, COMPRESSION_NONE), 300, 300,
                 [](int x, int y) { return LevelsAt(x, y, 2); }},
        TiffCase{"grey8_lzw", Page(8, 1, COMPRESSION_LZW), 300, 300, GreyAt},
        TiffCase{"grey16", Page(16, 1, COMPRESSION_NONE), 300, 300, GreyAt},
        TiffCase{"palette4", With(Page(4, 1, COMPRESSION_NONE), [](TiffPage& p) { p.palette = true; }),
                 300, 300, [](int x, int y) { return LevelsAt(x, y, 4); }},
        TiffCase{"rgb_deflate", Page(8, 3, COMPRESSION_ADOBE_DEFLATE), 300, 300, ColourAt},
        TiffCase{"rgb16", Page(16, 3, COMPRESSION_NONE), 300, 300, ColourAt},
        TiffCase{"rgb_tiled", With(Page(8, 3, COMPRESSION_LZW), [](TiffPage& p) { p.tiled = true; }),
                 300, 300, ColourAt},
        TiffCase{"cmyk", Page(8, 4, COMPRESSION_NONE), 300, 300, ColourAt},
        TiffCase{"no_resolution", With(Page(8, 3, COMPRESSION_NONE), [](TiffPage& p) { p.xResolution = 0; }),
                 96, 96, ColourAt},
        TiffCase{"centimetres", With(Page(8, 3, COMPRESSION_NONE), [](TiffPage& p) {
                   // Per-centimetre values are converted to inches: 118.11 * 2.54 = 300.0 and
                   // 78.74 * 2.54 = 200.0, the two expected values.
                   p.xResolution = 118.11f; p.yResolution = 78.74f; p.resolutionUnit = RESUNIT_CENTIMETER; }),
                 300, 200, ColourAt},
        TiffCase{"vertical_resolution_zero",
                 With(Page(8, 3, COMPRESSION_NONE), [](TiffPage& p) { p.yResolution = 0; }),
                 300, 300, ColourAt},
        TiffCase{"fax_standard_mode", With(Page(1, 1, COMPRESSION_CCITTFAX3), [](TiffPage& p) {
                   // Fax standard mode has unequal resolutions, and they must be reported as
                   // written, 204 by 98, and not made square.
                   p.xResolution = 204; p.yResolution = 98; }),
                 204, 98, nullptr},
        TiffCase{"unitless", With(Page(8, 3, COMPRESSION_NONE), [](TiffPage& p) {
                   // With no unit, the stored 300 is not taken as dots per inch, and the fallback
                   // of 96 is expected.
                   p.resolutionUnit = RESUNIT_NONE; }),
                 96, 96, ColourAt}),
    [](const auto& test) { return std::string(test.param.name); });

// Three pages that differ in depth, size, codec and resolution; each frame index must return that
// page's own parameters and pixels.
TEST(TiffFrames, EveryFrameHasItsOwnParametersAndPixels) {
  ScratchFolder dir;
  const std::string path = dir.File("three.tif");
  TiffPage a = Page(1, 1, COMPRESSION_CCITTFAX4);
  TiffPage b = Page(8, 3, COMPRESSION_LZW);
  // The comma operator chains the assignments; both resolutions become 150.
  b.width = 30, b.height = 50, b.xResolution = b.yResolution = 150;
  TiffPage c = Page(8, 1, COMPRESSION_NONE);
  // A zero horizontal resolution, so this page's expected value in res is the fallback of 96.
  c.width = 17, c.height = 9, c.xResolution = 0;
  testing::WriteTiff(path, {a, b, c});

  const TiffPage pages[] = {a, b, c};
  const int res[] = {300, 150, 96};
  for (int i = 0; i < 3; ++i) {
    ImageView view;
    view.SetFrameIndex(i);
    ASSERT_TRUE(view.Load(path)) << i;
    EXPECT_EQ(view.LoadParams().frameCount, 3);
    EXPECT_EQ(pixGetWidth(view.Bitmap()), pages[i].width);
    EXPECT_EQ(pixGetHeight(view.Bitmap()), pages[i].height);
    EXPECT_EQ(view.LoadParams().xResolution, res[i]);
    // The G4 page stays 1 bit deep; the RGB page and the 8-bit grey page both load as 32 bits.
    EXPECT_EQ(pixGetDepth(view.Bitmap()), i == 0 ? 1 : 32);
  }
  ParamReader reader;
  // Index 3 is one past the last page; the probe still succeeds and reports the count, while a
  // load of that index fails and marks the view aborted.
  reader.SetFrameIndex(3);
  reader.Probe(path);
  EXPECT_FALSE(reader.Aborted()) << "the count is known; the caller judges the index";
  EXPECT_EQ(reader.Params().frameCount, 3);
  ImageView view;
  view.SetFrameIndex(3);
  EXPECT_FALSE(view.Load(path));
  EXPECT_TRUE(view.Aborted());
}

// Each page's PAGENUMBER tag claims 7 pages, but only 2 directories are written; the count must
// come from the directory chain.
TEST(TiffFrames, PageNumberTagsThatLieDoNotChangeTheCount) {
  ScratchFolder dir;
  const std::string path = dir.File("lies.tif");
  // Written with libtiff directly because the fixture writer has no page-number field.
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  for (int page = 0; page < 2; ++page) {
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 8);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 4);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_PAGENUMBER, page, 7);  // claims seven pages
    uint8_t row[8] = {};
    // All-zero rows; only the directory structure matters here.
    for (int y = 0; y < 4; ++y) TIFFWriteScanline(tif, row, y, 0);
    // Ends the current page and starts a new directory, so the loop leaves a two-directory chain.
    TIFFWriteDirectory(tif);
  }
  TIFFClose(tif);
  ParamReader reader;
  reader.Probe(path);
  ASSERT_FALSE(reader.Aborted());
  EXPECT_EQ(reader.Params().frameCount, 2);
}

// make writes the file at the given path; the numeric fields are the expected probe results, and
// checkPixels inspects the bitmap a default load yields.
struct FileCase {
  const char* name;
  std::function<void(const std::string&)> make;
  FileType type;
  int bits, samples, xres, width, height;
  std::function<void(PIX*)> checkPixels;
};

class OtherFormats : public ::testing::TestWithParam<FileCase> {};

TEST_P(OtherFormats, ProbeAndLoad) {
  const FileCase& c = GetParam();
  ScratchFolder dir;
  // The .bin name gives no hint of the format, so the expected file types must come from the file
  // contents.
  const std::string path = dir.File("image.bin");
  c.make(path);
  ParamReader reader;
  reader.SetFrameIndex(0);
  reader.Probe(path);
  ASSERT_FALSE(reader.Aborted());
  EXPECT_EQ(reader.Params().fileType, c.type);
  EXPECT_EQ(reader.Params().bitsPerSample, c.bits);
  EXPECT_EQ(reader.Params().samplesPerPixel, c.samples);
  EXPECT_EQ(reader.Params().xResolution, c.xres);
  EXPECT_EQ(reader.Params().width, c.width);
  EXPECT_EQ(reader.Params().height, c.height);
  EXPECT_EQ(reader.Params().frameCount, 1);
  ImageView view;
  // No frame index is set here, so the load uses the view's default frame.
  ASSERT_TRUE(view.Load(path));
  ASSERT_EQ(pixGetWidth(view.Bitmap()), c.width);
  c.checkPixels(view.Bitmap());
}

// A res of 0 leaves the picture's resolution untouched; the ASSERT inside this void helper ends
// only the helper, but it still marks the test failed.
void Save(PIX* pix, const std::string& path, int format, int res = 0) {
  if (res) pixSetResolution(pix, res, res);
  ASSERT_EQ(pixWrite(path.c_str(), pix, format), 0);
}
// For lossless formats, one exact pixel is checked against the colour formula.
void ExactColour(PIX* pix) {
  l_uint32 v = 0;
  pixGetPixel(pix, 13, 7, &v);
  EXPECT_EQ(v & 0xffffff00, ColourAt(13, 7));
}
// For lossy formats, the loaded bitmap is compared with a freshly made colour picture of the same
// size and must exceed 30 dB PSNR.
void CloseColour(PIX* pix) {
  testing::ScratchFolder unused;
  auto ref = testing::ColourPicture(pixGetWidth(pix), pixGetHeight(pix));
  EXPECT_GT(testing::Psnr(pix, ref.get()), 30.0);
}

INSTANTIATE_TEST_SUITE_P(
    Families, OtherFormats,
    ::testing::Values(
        FileCase{"jpeg_rgb", [](const std::string& p) {
                   // Written at 300 dpi, so the probe must report 300 and not the 96 fallback that
                   // the other JPEG cases expect.
                   auto pix = testing::ColourPicture(64, 32);
                   pixSetResolution(pix.get(), 300, 300);
                   ASSERT_EQ(pixWriteJpeg(p.c_str(), pix.get(), 95, 0), 0);
                 }, FileType::Jpeg, 8, 3, 300, 64, 32, CloseColour},
        FileCase{"jpeg_grey", [](const std::string& p) {
                   // A grey JPEG probes as 1 sample, but its check requires the loaded bitmap to
                   // be 32 bits deep.
                   auto pix = testing::GreyPicture(64, 32);
                   ASSERT_EQ(pixWriteJpeg(p.c_str(), pix.get(), 95, 0), 0);
                 }, FileType::Jpeg, 8, 1, 96, 64, 32, [](PIX* pix) { EXPECT_EQ(pixGetDepth(pix), 32); }},
        FileCase{"jpeg_cmyk", [](const std::string& p) { testing::WriteCmykJpeg(p, 64, 32); },
                 FileType::Jpeg, 8, 4, 96, 64, 32, CloseColour},
        FileCase{"png_rgba", [](const std::string& p) {
                   auto pix = testing::ColourPicture(20, 10);
                   // Four samples make Leptonica write the low byte as alpha.
                   pixSetSpp(pix.get(), 4);
                   for (int y = 0; y < 10; ++y)
                     for (int x = 0; x < 20; ++x)
                       pixSetPixel(pix.get(), x, y, ColourAt(x, y) | (x < 10 ? 0 : 255));
                   pixSetResolution(pix.get(), 200, 200);
                   Save(pix.get(), p, IFF_PNG);
                 }, FileType::Other, 8, 4, 200, 20, 10, [](PIX* pix) {
                   l_uint32 v = 0;
                   pixGetPixel(pix, 3, 3, &v);
                   // (3, 3) is fully transparent, and the expected result is white, not the stored
                   // colour.
                   EXPECT_EQ(v & 0xffffff00, Rgb(255, 255, 255)) << "transparent over white";
                   pixGetPixel(pix, 13, 7, &v);
                   EXPECT_EQ(v & 0xffffff00, ColourAt(13, 7));
                 }},
        FileCase{"png_grey16", [](const std::string& p) {
                   auto grey = testing::GreyPicture(20, 10);
                   // Widens the 8-bit ramp to 16-bit samples, so the file probes as 16 bits per
                   // sample.
                   PIX* deep = pixConvert8To16(grey.get(), 8);
                   Save(deep, p, IFF_PNG);
                   pixDestroy(&deep);
                 }, FileType::Other, 16, 1, 96, 20, 10, [](PIX* pix) {
                   l_uint32 v = 0;
                   pixGetPixel(pix, 13, 7, &v);
                   // A load must reduce the 16-bit samples to the original 8-bit grey at (13, 7).
                   EXPECT_EQ(v & 0xffffff00, GreyAt(13, 7)) << "high byte kept";
                 }},
        FileCase{"bmp", [](const std::string& p) { Save(testing::ColourPicture(20, 10).get(), p, IFF_BMP, 200); },
                 FileType::Other, 8, 3, 200, 20, 10, ExactColour},
        FileCase{"bmp_bilevel", [](const std::string& p) { Save(testing::BilevelPicture(20, 10).get(), p, IFF_BMP); },
                 FileType::Other, 1, 1, 96, 20, 10, [](PIX* pix) { EXPECT_EQ(pixGetDepth(pix), 1); }},
        FileCase{"pnm", [](const std::string& p) { Save(testing::ColourPicture(20, 10).get(), p, IFF_PNM); },
                 FileType::Other, 8, 3, 96, 20, 10, ExactColour},
        FileCase{"webp", [](const std::string& p) { Save(testing::ColourPicture(64, 32).get(), p, IFF_WEBP); },
                 FileType::Other, 8, 3, 96, 64, 32, CloseColour},
        FileCase{"jp2_16bit", [](const std::string& p) { testing::WriteJpeg2000(p, 20, 10, 16, true); },
                 FileType::Other, 16, 3, 96, 20, 10, ExactColour},
        FileCase{"j2k_8bit", [](const std::string& p) { testing::WriteJpeg2000(p, 20, 10, 8, false); },
                 FileType::Other, 8, 3, 96, 20, 10, ExactColour}),
    [](const auto& test) { return std::string(test.param.name); });

// Three frames of different widths; each frame index must report three frames, a resolution of 96,
// and its own width.
TEST(GifFrames, EveryFrameIsReadAndTransparencyIsWhite) {
  ScratchFolder dir;
  const std::string path = dir.File("anim.gif");
  testing::WriteGif(path, {{10, 6}, {12, 8}, {9, 5}});
  for (int i = 0; i < 3; ++i) {
    ParamReader reader;
    reader.SetFrameIndex(i);
    reader.Probe(path);
    ASSERT_FALSE(reader.Aborted());
    EXPECT_EQ(reader.Params().frameCount, 3);
    EXPECT_EQ(reader.Params().xResolution, 96);
    ImageView view;
    view.SetFrameIndex(i);
    ASSERT_TRUE(view.Load(path));
    const int widths[] = {10, 12, 9};
    EXPECT_EQ(pixGetWidth(view.Bitmap()), widths[i]);
    l_uint32 v = 0;
    pixGetPixel(view.Bitmap(), 1, 0, &v);  // index 1: red
    EXPECT_EQ(v & 0xffffff00, Rgb(255, 0, 0));
    pixGetPixel(view.Bitmap(), 3, 0, &v);  // index 3: green, transparent in the last frame
    // Index 3 is transparent only in the last frame, where it must load as white.
    EXPECT_EQ(v & 0xffffff00, i == 2 ? Rgb(255, 255, 255) : Rgb(0, 255, 0));
  }
}

// Content the reader does not recognise (empty or text) gives Unknown without aborting; a folder,
// a TIFF header whose first directory offset, 0xffff, lies past the 8-byte file, or a missing file
// aborts the probe. None of them loads.
TEST(Failures, ProbeSeparatesUnreadableFromUnknown) {
  ScratchFolder dir;
  testing::WriteBytes(dir.File("empty.tif"), {});
  testing::WriteBytes(dir.File("text.jpg"), {'h', 'e', 'l', 'l', 'o', '\n'});
  std::filesystem::create_directory(dir.File("folder.jpg"));
  testing::WriteBytes(dir.File("header.tif"), {'I', 'I', 42, 0, 0xff, 0xff, 0, 0});

  struct Expect { const char* name; bool aborted; };
  for (Expect e : {Expect{"empty.tif", false}, Expect{"text.jpg", false},
                   Expect{"folder.jpg", true}, Expect{"header.tif", true},
                   Expect{"missing.png", true}}) {
    ParamReader reader;
    reader.Probe(dir.File(e.name));
    EXPECT_EQ(reader.Aborted(), e.aborted) << e.name;
    EXPECT_EQ(reader.Params().fileType, FileType::Unknown) << e.name;
    ImageView view;
    EXPECT_FALSE(view.Load(dir.File(e.name))) << e.name;
  }
}

// The header survives the cut to half size but the compressed data does not: a load aborts, and a
// later probe on the same reader succeeds, so the aborted state does not carry over to the next
// call.
TEST(Failures, TruncatedJpegProbesButDoesNotLoad) {
  ScratchFolder dir;
  const std::string path = dir.File("cut.jpg");
  auto pix = testing::ColourPicture(256, 128);
  ASSERT_EQ(pixWriteJpeg(path.c_str(), pix.get(), 90, 0), 0);
  auto bytes = testing::ReadBytes(path);
  bytes.resize(bytes.size() / 2);
  testing::WriteBytes(path, bytes);
  ParamReader reader;
  reader.Load(path);
  EXPECT_TRUE(reader.Aborted());
  reader.Probe(path);
  EXPECT_FALSE(reader.Aborted());
  EXPECT_EQ(reader.Params().fileType, FileType::Jpeg);
}

}  // namespace
}  // namespace pixdoc::imaging
