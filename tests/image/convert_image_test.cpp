// Whole conversions of images to PDFs, judged by tools no one here wrote:
// qpdf --check on every output, pdfimages -list for the encoding and the
// resolution, pdfinfo for page sizes, mutool draw for the pixels.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/mount.h>
#include <tiffio.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <regex>
#include <sstream>

#include "platform/imaging/image_view.h"
#include "src/image/convert_image.h"
#include "src/util/error.h"
#include "src/util/temp_files.h"
#include "tests/imaging/fixture_images.h"
#include "tests/imaging/old_jpeg_tiff.h"
#include "tests/support/outside_tools.h"
#include "tests/support/private_home.h"
#include "tests/support/small_disk.h"

namespace pixdoc {
namespace {

namespace fs = std::filesystem;
using testing::ScratchFolder;
using testing::TiffPage;

bool QpdfClean(const std::string& pdf) { return testing::RunTool({"qpdf", "--check", pdf}).status == 0; }

struct ListedImage {
  std::string encoding;
  int xppi = 0;
  int yppi = 0;
};

std::vector<ListedImage> ListImages(const std::string& pdf) {
  std::vector<ListedImage> images;
  std::istringstream lines(testing::RunTool({"pdfimages", "-list", pdf}).out);
  std::string line;
  int row = 0;
  while (std::getline(lines, line)) {
    if (++row <= 2) continue;  // heading and rule
    std::istringstream fields(line);
    std::vector<std::string> f;
    for (std::string w; fields >> w;) f.push_back(w);
    if (f.size() >= 14) images.push_back({f[8], std::atoi(f[12].c_str()), std::atoi(f[13].c_str())});
  }
  return images;
}

// Page sizes in points as pdfinfo gives them (rounded to 0.01).
std::vector<std::pair<double, double>> PageSizes(const std::string& pdf) {
  std::vector<std::pair<double, double>> sizes;
  const std::string text = testing::RunTool({"pdfinfo", "-f", "1", "-l", "1000", pdf}).out;
  std::regex pattern(R"(Page\s+\d+ size:\s+([0-9.]+) x ([0-9.]+) pts)");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern); it != std::sregex_iterator(); ++it)
    sizes.emplace_back(std::atof((*it)[1].str().c_str()), std::atof((*it)[2].str().c_str()));
  return sizes;
}

imaging::PixPtr MupdfDraw(std::vector<std::string> args, const std::string& pdf, int page,
                          const std::string& folder) {
  const std::string png = folder + "render.png";
  std::vector<std::string> command{"mutool", "draw", "-q"};
  command.insert(command.end(), args.begin(), args.end());
  command.insert(command.end(), {"-c", "rgb", "-o", png, pdf, std::to_string(page)});
  testing::RunTool(command);
  imaging::PixPtr pix(pixRead(png.c_str()));
  if (!pix) return nullptr;
  return imaging::PixPtr(pixConvertTo32(pix.get()));
}

// Page `page` drawn by mupdf at `dpi`, as 32-bit RGB.
imaging::PixPtr Render(const std::string& pdf, int page, int dpi, const std::string& folder) {
  return MupdfDraw({"-r", std::to_string(dpi)}, pdf, page, folder);
}

// Page `page` drawn by mupdf to exactly `width` x `height` pixels: a page
// whose image has two resolutions (a fax) at both of them.
imaging::PixPtr RenderToSize(const std::string& pdf, int page, int width, int height,
                             const std::string& folder) {
  return MupdfDraw({"-w", std::to_string(width), "-h", std::to_string(height), "-f"}, pdf, page,
                   folder);
}

class ConvertImage : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    home_ = new ScratchFolder;
    privateHome_ = new testing::PrivateHome(home_->Path());
    SetTempFolder(home_->Path() + "temp/");
  }
  static void TearDownTestSuite() {
    SetTempFolder("");
    delete privateHome_;
    privateHome_ = nullptr;
    delete home_;
    home_ = nullptr;
  }
  void SetUp() override {
    PIXDOC_REQUIRE_TOOLS("qpdf", "pdfimages", "pdfinfo", "mutool");
  }

  struct Result {
    bool qualified = false;
    std::string error;
    ImageLog log;
  };
  Result Convert(const std::string& source, const std::string& output,
                 const ConversionSettings& settings) {
    Result r;
    try {
      r.qualified = ConvertImageToPdf(std::string(PIXDOC_BIN_DIR) + "/jbig2", "", source, output,
                                      settings, r.log);
    } catch (const Error& e) {
      r.error = e.what();
    }
    return r;
  }
  static std::vector<std::string> TempLeftovers() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(TempFolder(true)))
      if (entry.path().filename().string().find("pixdoc_pdflibdll_demo") != std::string::npos)
        names.push_back(entry.path().filename().string());
    return names;
  }

  ScratchFolder dir_;
  static ScratchFolder* home_;
  static testing::PrivateHome* privateHome_;
};
ScratchFolder* ConvertImage::home_ = nullptr;
testing::PrivateHome* ConvertImage::privateHome_ = nullptr;

TiffPage Page(int bits, int samples, int width, int height, float dpi) {
  return testing::GeneratedPage(bits, samples, width, height, dpi);
}

struct RouteCase {
  const char* name;
  std::function<void(const std::string&)> make;  // writes the source
  const char* extension;
  std::function<void(ConversionSettings&)> settings;
  const char* encoding;  // as pdfimages lists it
  std::pair<int, int> ppi;  // x and y, as pdfimages lists them
  // The page begins at the rounded size; the image is then fitted with
  // "adjustpage", which makes the page exactly the image's size, but never
  // below the 3 points a side that PDF readers accept.
  std::pair<double, double> points;
  const char* sizeLine;  // the second log line
  double minPsnr;        // of the page drawn at its resolution; infinity: exact
};

class ConvertRoutes : public ConvertImage, public ::testing::WithParamInterface<RouteCase> {};

TEST_P(ConvertRoutes, EncodingSizeLogAndPixels) {
  const RouteCase& c = GetParam();
  const std::string source = dir_.File(std::string("source") + c.extension);
  const std::string pdf = dir_.File("out/sub/source.pdf");  // folders made on the way
  c.make(source);
  ConversionSettings settings;
  c.settings(settings);
  const Result r = Convert(source, pdf, settings);
  ASSERT_EQ(r.error, "");
  ASSERT_TRUE(QpdfClean(pdf));
  const auto images = ListImages(pdf);
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0].encoding, c.encoding);
  EXPECT_EQ(images[0].xppi, c.ppi.first);
  EXPECT_EQ(images[0].yppi, c.ppi.second);
  const auto sizes = PageSizes(pdf);
  ASSERT_EQ(sizes.size(), 1u);
  EXPECT_EQ(sizes[0], c.points);

  ASSERT_EQ(r.log.size(), 7u);
  EXPECT_EQ(r.log[0], "原图像:" + source);
  EXPECT_EQ(r.log[1], c.sizeLine);
  EXPECT_EQ(r.log[2], " 大小:" + std::to_string(fs::file_size(source)));
  EXPECT_EQ(r.log[3], "转换后:" + pdf);
  EXPECT_EQ(r.log[4], " 大小:" + std::to_string(fs::file_size(pdf)));
  EXPECT_EQ(r.qualified, fs::file_size(pdf) <= fs::file_size(source));
  EXPECT_EQ(r.log[5], r.qualified ? "处理结果:合格" : "处理结果:不合格");
  EXPECT_EQ(r.log[6], "----------");
  EXPECT_TRUE(TempLeftovers().empty());

  if (c.minPsnr > 0) {
    imaging::ImageView view;
    ASSERT_TRUE(view.Load(source));
    view.ConvertTo24Bit();
    // Drawn at the page's resolution; a fax page, whose two resolutions
    // differ, at its pixel size (its proportions are judged above).
    imaging::PixPtr drawn =
        c.ppi.first == c.ppi.second
            ? Render(pdf, 1, c.ppi.first, dir_.Path())
            : RenderToSize(pdf, 1, pixGetWidth(view.Bitmap()), pixGetHeight(view.Bitmap()),
                           dir_.Path());
    ASSERT_TRUE(drawn);
    ASSERT_EQ(pixGetWidth(drawn.get()), pixGetWidth(view.Bitmap()));
    ASSERT_EQ(pixGetHeight(drawn.get()), pixGetHeight(view.Bitmap()));
    const double psnr = testing::Psnr(drawn.get(), view.Bitmap());
    EXPECT_GE(psnr, c.minPsnr) << "PSNR of the drawn page against the source pixels";
  }
}

constexpr double kExact = std::numeric_limits<double>::infinity();

void Bilevel(const std::string& path) { testing::WriteTiff(path, {Page(1, 1, 600, 400, 200)}); }
void ColourTiff(const std::string& path) { testing::WriteTiff(path, {Page(8, 3, 640, 480, 150)}); }

// A fax page of a sheet 3 x 2 inches: 204 dpi across, 196 dpi down in fine
// mode, 98 in standard mode.
TiffPage FaxPage(int yResolution) {
  TiffPage page = Page(1, 1, 612, 2 * yResolution, 204);
  page.yResolution = static_cast<float>(yResolution);
  return page;
}
void FineFax(const std::string& path) { testing::WriteTiff(path, {FaxPage(196)}); }
void StandardFax(const std::string& path) { testing::WriteTiff(path, {FaxPage(98)}); }

INSTANTIATE_TEST_SUITE_P(
    Table, ConvertRoutes,
    ::testing::Values(
        RouteCase{"g4_tiff", Bilevel, ".tif", [](ConversionSettings& s) { s.BwToJbig2 = false; },
                  "ccitt", {200, 200}, {216, 144}, "    宽高:76.2,50.8mm dpi:200 黑白二值", kExact},
        RouteCase{"jbig2", Bilevel, ".tif", [](ConversionSettings&) {},
                  "jbig2", {200, 200}, {216, 144}, "    宽高:76.2,50.8mm dpi:200 黑白二值", kExact},
        RouteCase{"bilevel_as_colour", Bilevel, ".tif",
                  [](ConversionSettings& s) { s.BwAsColour = true; s.ColourFactor = 200; },
                  "jpx", {200, 200}, {216, 144}, "    宽高:76.2,50.8mm dpi:200 24位真彩色", 20.0},
        RouteCase{"grey_a4_to_jpeg",
                  [](const std::string& p) { testing::WriteTiff(p, {Page(8, 1, 2480, 3508, 300)}); },
                  ".tif", [](ConversionSettings& s) { s.ColourToJpeg2000 = false; },
                  "jpeg", {300, 300}, {595.2, 841.92},
                  "    宽高:209.973333333333,297.010666666667mm dpi:300 24位真彩色", 0},
        RouteCase{"colour_jpeg_to_jpeg",
                  [](const std::string& p) {
                    auto pix = testing::ColourPicture(640, 480);
                    pixSetResolution(pix.get(), 150, 150);
                    pixWriteJpeg(p.c_str(), pix.get(), 95, 0);
                  },
                  ".jpg", [](ConversionSettings& s) { s.ColourToJpeg2000 = false; s.JpegQuality = 90; },
                  "jpeg", {150, 150}, {307.2, 230.4}, "    宽高:108.373333333333,81.28mm dpi:150 24位真彩色", 30.0},
        RouteCase{"colour_to_jpeg2000", ColourTiff, ".tif",
                  [](ConversionSettings& s) { s.ColourFactor = 100; },
                  "jpx", {150, 150}, {307.2, 230.4}, "    宽高:108.373333333333,81.28mm dpi:150 24位真彩色", 30.0},
        RouteCase{"no_resolution_png",
                  [](const std::string& p) { pixWrite(p.c_str(), testing::GreyPicture(960, 480).get(), IFF_PNG); },
                  ".png", [](ConversionSettings&) {},
                  "jpx", {96, 96}, {720, 360}, "    宽高:254,127mm dpi:96 24位真彩色", 0},
        RouteCase{"tiny_frame",
                  [](const std::string& p) { testing::WriteTiff(p, {Page(8, 3, 7, 5, 144)}); },
                  ".tif", [](ConversionSettings& s) { s.ColourToJpeg2000 = false; },
                  "jpeg", {144, 144}, {3.5, 3}, "    宽高:1.23472222222222,0.881944444444444mm dpi:144 24位真彩色", 0},
        // Fax pages keep their sheet's proportions on every route.
        RouteCase{"fax_fine_g4", FineFax, ".tif", [](ConversionSettings& s) { s.BwToJbig2 = false; },
                  "ccitt", {204, 196}, {216, 144}, "    宽高:76.2,50.8mm dpi:204 黑白二值", kExact},
        RouteCase{"fax_standard_g4", StandardFax, ".tif", [](ConversionSettings& s) { s.BwToJbig2 = false; },
                  "ccitt", {204, 98}, {216, 144}, "    宽高:76.2,50.8mm dpi:204 黑白二值", kExact},
        RouteCase{"fax_fine_jbig2", FineFax, ".tif", [](ConversionSettings&) {},
                  "jbig2", {204, 196}, {216, 144}, "    宽高:76.2,50.8mm dpi:204 黑白二值", kExact},
        RouteCase{"fax_standard_jbig2", StandardFax, ".tif", [](ConversionSettings&) {},
                  "jbig2", {204, 98}, {216, 144}, "    宽高:76.2,50.8mm dpi:204 黑白二值", kExact},
        RouteCase{"fax_fine_as_jpeg2000", FineFax, ".tif",
                  [](ConversionSettings& s) { s.BwAsColour = true; s.ColourFactor = 200; },
                  "jpx", {204, 196}, {216, 144}, "    宽高:76.2,50.8mm dpi:204 24位真彩色", 20.0},
        RouteCase{"fax_standard_as_jpeg", StandardFax, ".tif",
                  [](ConversionSettings& s) { s.BwAsColour = true; s.ColourToJpeg2000 = false; s.JpegQuality = 90; },
                  "jpeg", {204, 98}, {216, 144}, "    宽高:76.2,50.8mm dpi:204 24位真彩色", 20.0}),
    [](const auto& test) { return std::string(test.param.name); });

// A fax page of 200 x 100 dpi: the width follows the horizontal resolution
// and the height the vertical one, so 600 x 400 pixels make the 3 x 4 inch
// sheet they were scanned from, 216 x 288 points.
TEST_F(ConvertImage, AFaxResolutionPageKeepsTheProportionsOfItsSheet) {
  const struct {
    const char* name;
    bool jbig2;
  } routes[] = {{"g4", false}, {"jbig2", true}};
  for (const auto& route : routes) {
    SCOPED_TRACE(route.name);
    const std::string source = dir_.File(std::string("fax_") + route.name + ".tif");
    TiffPage page = Page(1, 1, 600, 400, 200);
    page.yResolution = 100;
    testing::WriteTiff(source, {page});
    const std::string pdf = dir_.File(std::string("fax_") + route.name + ".pdf");
    ConversionSettings settings;
    settings.BwToJbig2 = route.jbig2;
    const Result r = Convert(source, pdf, settings);
    ASSERT_EQ(r.error, "");
    ASSERT_TRUE(QpdfClean(pdf));
    EXPECT_EQ(PageSizes(pdf), (std::vector<std::pair<double, double>>{{216, 288}}));
  }
}

// The box pdftotext gives the one word of a page's text layer, in points
// from the page's top left.
struct WordBox {
  std::string text;
  double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
};
std::vector<WordBox> TextLayerWords(const std::string& pdf) {
  const std::string out = testing::RunTool({"pdftotext", "-bbox", pdf, "-"}).out;
  static const std::regex word(
      R"re(<word xMin="([-0-9.]+)" yMin="([-0-9.]+)" xMax="([-0-9.]+)" yMax="([-0-9.]+)">([^<]*)</word>)re");
  std::vector<WordBox> words;
  for (std::sregex_iterator it(out.begin(), out.end(), word), end; it != end; ++it) {
    words.push_back({(*it)[5].str(), std::stod((*it)[1].str()), std::stod((*it)[2].str()),
                     std::stod((*it)[3].str()), std::stod((*it)[4].str())});
  }
  return words;
}

// A word of the text layer lies over its glyphs on a fax page as on a page
// of square pixels: across at the horizontal resolution, down at the
// vertical one. The sheet is 3 x 2 inches; the word's box runs from 0.5 to
// 1.5 inches across and from 1 to 1.5 inches down, in the document beside
// each scan.
TEST_F(ConvertImage, AFaxPageKeepsItsTextLayerOnItsGlyphs) {
  PIXDOC_REQUIRE_TOOLS("pdftotext");
  std::vector<WordBox> boxes;
  for (const int yResolution : {204, 196, 98}) {
    SCOPED_TRACE(yResolution);
    const std::string name = "words" + std::to_string(yResolution);
    TiffPage page = Page(1, 1, 612, 2 * yResolution, 204);
    page.yResolution = static_cast<float>(yResolution);
    testing::WriteTiff(dir_.File(name + ".tif"), {page});
    testing::WriteFile(
        dir_.File(name + ".xml"),
        R"(<?xml version="1.0" encoding="utf-8"?><Data><Area Left="0" Top="0" Width="612" Height=")" +
            std::to_string(2 * yResolution) +
            R"(" Text="facsimile"><Word LineId="0" RegionId="1" Left="102" Top=")" +
            std::to_string(yResolution) + R"(" Right="306" Bottom=")" +
            std::to_string(yResolution * 3 / 2) + R"(" Text="facsimile"/></Area></Data>)");
    ConversionSettings settings;
    settings.BwToJbig2 = false;
    settings.TwoLayer = true;
    settings.OcrLanguage = 2;
    const std::string pdf = dir_.File(name + ".pdf");
    const Result r = Convert(dir_.File(name + ".tif"), pdf, settings);
    ASSERT_EQ(r.error, "");
    ASSERT_TRUE(QpdfClean(pdf));
    EXPECT_EQ(PageSizes(pdf), (std::vector<std::pair<double, double>>{{216, 144}}));
    const std::vector<WordBox> words = TextLayerWords(pdf);
    ASSERT_EQ(words.size(), 1u);
    EXPECT_EQ(words[0].text, "facsimile");
    boxes.push_back(words[0]);
  }
  // Square pixels: across exactly the box, down around its middle (the
  // extractor's box follows the font's ascent and descent).
  EXPECT_NEAR(boxes[0].xMin, 36, 0.5);
  EXPECT_NEAR(boxes[0].xMax, 108, 0.5);
  EXPECT_NEAR((boxes[0].yMin + boxes[0].yMax) / 2, 90, 6);
  for (size_t i = 1; i < boxes.size(); ++i) {
    EXPECT_NEAR(boxes[i].xMin, boxes[0].xMin, 0.5) << i;
    EXPECT_NEAR(boxes[i].xMax, boxes[0].xMax, 0.5) << i;
    EXPECT_NEAR(boxes[i].yMin, boxes[0].yMin, 0.5) << i;
    EXPECT_NEAR(boxes[i].yMax, boxes[0].yMax, 0.5) << i;
  }
}

TEST_F(ConvertImage, EveryFrameOfATiffIsAPageOfItsOwnSize) {
  const std::string source = dir_.File("three.tif");
  testing::WriteTiff(source, {Page(1, 1, 600, 400, 200), Page(8, 3, 300, 300, 100),
                              Page(8, 1, 96, 192, 0)});
  const std::string pdf = dir_.File("three.pdf");
  ConversionSettings settings;
  settings.BwToJbig2 = false;
  const Result r = Convert(source, pdf, settings);
  ASSERT_EQ(r.error, "");
  ASSERT_TRUE(QpdfClean(pdf));
  EXPECT_EQ(PageSizes(pdf), (std::vector<std::pair<double, double>>{{216, 144}, {216, 216}, {72, 144}}));
  const auto images = ListImages(pdf);
  ASSERT_EQ(images.size(), 3u);
  EXPECT_EQ(images[0].encoding, "ccitt");
  EXPECT_EQ(images[1].encoding, "jpx");
  EXPECT_EQ(images[2].xppi, 96);
  // The log describes the last frame.
  EXPECT_EQ(r.log[1], "    宽高:25.4,50.8mm dpi:96 24位真彩色");
}

// A TIFF whose second page is old-style JPEG given only through its JPEG
// interchange format stream, as some old scanner software wrote them,
// converts with all three pages, the second drawn as the stream's picture.
TEST_F(ConvertImage, AnOldStyleJpegPageGivenByItsInterchangeStreamConverts) {
  const std::string source = dir_.File("old_jpeg.tif");
  const testing::OldJpegTiffFile file = testing::MakeOldJpegTiff(dir_.Path());
  testing::WriteBytes(source, file.bytes);
  const std::string pdf = dir_.File("old_jpeg.pdf");
  ConversionSettings settings;
  settings.ColourToJpeg2000 = false;
  settings.JpegQuality = 95;
  const Result r = Convert(source, pdf, settings);
  ASSERT_EQ(r.error, "");
  ASSERT_TRUE(QpdfClean(pdf));
  // 80 x 40 at 200 dpi, 64 x 48 at 150 dpi, 24 x 12 at 100 dpi.
  EXPECT_EQ(PageSizes(pdf),
            (std::vector<std::pair<double, double>>{{28.8, 14.4}, {30.72, 23.04}, {17.28, 8.64}}));
  const auto images = ListImages(pdf);
  ASSERT_EQ(images.size(), 3u);
  EXPECT_EQ(images[1].encoding, "jpeg");
  EXPECT_EQ(images[1].xppi, 150);

  imaging::PixPtr stream(pixReadMem(file.stream.data(), file.stream.size()));
  ASSERT_TRUE(stream);
  imaging::PixPtr expected(pixConvertTo32(stream.get()));
  imaging::PixPtr drawn = Render(pdf, 2, 150, dir_.Path());
  ASSERT_TRUE(drawn);
  ASSERT_EQ(pixGetWidth(drawn.get()), 64);
  ASSERT_EQ(pixGetHeight(drawn.get()), 48);
  EXPECT_GE(testing::Psnr(drawn.get(), expected.get()), 30.0);
}

// Files in the folder whose names begin with "." (the hidden names a PDF is
// written under before it is complete).
std::vector<std::string> HiddenFiles(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().filename().string().starts_with(".")) names.push_back(entry.path().string());
  return names;
}

// A failure writes nothing: an earlier PDF of the name stays byte for byte,
// and the log does not measure it as this conversion's result.
TEST_F(ConvertImage, AFailureKeepsAnEarlierOutputAndLogsSizeZero) {
  const std::string pdf = dir_.File("gone.pdf");
  testing::WriteBytes(pdf, {'o', 'l', 'd'});
  const std::string source = dir_.File("missing.tif");
  const Result r = Convert(source, pdf, {});
  EXPECT_EQ(r.error, "文件不存在!" + source);
  EXPECT_EQ(testing::ReadBytes(pdf), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
  ASSERT_EQ(r.log.size(), 7u);
  EXPECT_EQ(r.log[2], " 大小:0");
  EXPECT_EQ(r.log[4], " 大小:0");
  EXPECT_EQ(r.log[5], "处理结果:不合格");
  EXPECT_TRUE(HiddenFiles(dir_.Path()).empty());
}

// A PDF with the pages before a damaged frame would pass for the whole
// image: a failed frame leaves no PDF, and an earlier PDF of the name (here
// a real one, of another image) stays byte for byte.
TEST_F(ConvertImage, AFailedSecondFrameLeavesNoPdfAndKeepsAnEarlierOne) {
  // Two Deflate pages; the second page's data is overwritten with garbage,
  // so its parameters read but its pixels do not.
  const std::string source = dir_.File("broken.tif");
  TiffPage p = Page(8, 3, 64, 64, 72);
  p.compression = COMPRESSION_ADOBE_DEFLATE;
  testing::WriteTiff(source, {p, p});
  {
    TIFF* tif = TIFFOpen(source.c_str(), "r");
    TIFFSetDirectory(tif, 1);
    uint64_t* offsets = nullptr;
    TIFFGetField(tif, TIFFTAG_STRIPOFFSETS, &offsets);
    const uint64_t at = offsets[0];
    TIFFClose(tif);
    auto bytes = testing::ReadBytes(source);
    for (uint64_t i = at; i < at + 64 && i < bytes.size(); ++i) bytes[i] = 0xA5;
    testing::WriteBytes(source, bytes);
  }
  const std::string pdf = dir_.File("out/broken.pdf");
  for (const bool earlier : {false, true}) {
    SCOPED_TRACE(earlier ? "an earlier PDF" : "no earlier PDF");
    std::vector<std::uint8_t> before;
    if (earlier) {
      const std::string other = dir_.File("other.tif");
      testing::WriteTiff(other, {Page(8, 3, 32, 32, 72)});
      ASSERT_EQ(Convert(other, pdf, {}).error, "");
      before = testing::ReadBytes(pdf);
    }
    const Result r = Convert(source, pdf, {});
    // The codec's reason follows the path.
    EXPECT_EQ(r.error, "图像加载失败!" + source + " (RGBA decode failed)");
    if (earlier) {
      EXPECT_EQ(testing::ReadBytes(pdf), before);
    } else {
      EXPECT_FALSE(fs::exists(pdf));
    }
    ASSERT_EQ(r.log.size(), 7u);
    EXPECT_EQ(r.log[4], " 大小:0");
    EXPECT_EQ(r.log[5], "处理结果:不合格");
    EXPECT_TRUE(HiddenFiles(dir_.Path() + "out/").empty());
    EXPECT_TRUE(TempLeftovers().empty());
  }
}

// A PDF whose final name cannot be taken (a folder that holds a file is in
// the way) fails at the rename: the hidden file it was written under goes,
// and the folder stays as it was.
TEST_F(ConvertImage, AFailedRenameLeavesNoHiddenFile) {
  const std::string source = dir_.File("page.tif");
  testing::WriteTiff(source, {Page(8, 3, 32, 32, 72)});
  const std::string pdf = dir_.File("taken.pdf");
  testing::WriteBytes(pdf + "/inside", {'x'});
  const Result r = Convert(source, pdf, {});
  EXPECT_EQ(r.error, "PDF文件保存失败!" + pdf + " " + std::strerror(EISDIR));
  EXPECT_TRUE(HiddenFiles(dir_.Path()).empty()) << HiddenFiles(dir_.Path()).front();
  EXPECT_EQ(testing::ReadBytes(pdf + "/inside"), (std::vector<std::uint8_t>{'x'}));
}

// A PDF path that is the source itself (a JPEG named scan.pdf converted into
// its own folder), spelled otherwise, or the same file through a hard or a
// symbolic link: the image is refused before anything is written and stays
// byte for byte.
TEST_F(ConvertImage, APdfPathThatIsTheSourceIsRefused) {
  struct Case {
    const char* name;
    std::function<std::string(const std::string& source)> output;  // makes the link
  };
  const Case cases[] = {
      {"same path", [](const std::string& source) { return source; }},
      {"spelled otherwise",
       [this](const std::string&) { return dir_.Path() + "sub/.././scan.pdf"; }},
      {"hard link",
       [this](const std::string& source) {
         fs::create_hard_link(source, dir_.File("linked.pdf"));
         return dir_.File("linked.pdf");
       }},
      {"symbolic link",
       [this](const std::string& source) {
         fs::create_symlink(source, dir_.File("symbolic.pdf"));
         return dir_.File("symbolic.pdf");
       }},
  };
  fs::create_directory(dir_.File("sub"));
  const std::string source = dir_.File("scan.pdf");
  pixWriteJpeg(source.c_str(), testing::ColourPicture(64, 48).get(), 90, 0);
  const std::vector<std::uint8_t> bytes = testing::ReadBytes(source);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string output = c.output(source);
    const Result r = Convert(source, output, {});
    EXPECT_EQ(r.error, "输出文件不能是原图像!" + output);
    EXPECT_TRUE(r.log.empty());
    EXPECT_EQ(testing::ReadBytes(source), bytes);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(source)));
    EXPECT_TRUE(HiddenFiles(dir_.Path()).empty());
  }
}

// Real frames smaller than half a point (a one-pixel line at 300 dpi, a
// picture marked 20000 dpi) still get a page, at the smallest size readers
// accept, with the image placed on it.
TEST_F(ConvertImage, TinyRealPagesConvert) {
  struct Case {
    const char* name;
    std::function<void(const std::string&)> make;
    const char* extension;
    std::pair<double, double> points;
  };
  const Case cases[] = {
      {"line_300x1_at_300_dpi",
       [](const std::string& p) { testing::WriteTiff(p, {Page(1, 1, 300, 1, 300)}); }, ".tif",
       {72, 3}},
      {"jpeg_at_20000_dpi",
       [](const std::string& p) {
         auto pix = testing::ColourPicture(100, 80);
         pixSetResolution(pix.get(), 20000, 20000);
         pixWriteJpeg(p.c_str(), pix.get(), 90, 0);
       },
       ".jpg", {3, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string source = dir_.File(std::string(c.name) + c.extension);
    c.make(source);
    const std::string pdf = dir_.File(std::string(c.name) + ".pdf");
    const Result r = Convert(source, pdf, {});
    ASSERT_EQ(r.error, "");
    EXPECT_TRUE(QpdfClean(pdf));
    EXPECT_EQ(PageSizes(pdf), (std::vector<std::pair<double, double>>{c.points}));
    EXPECT_EQ(ListImages(pdf).size(), 1u);
  }
}

// A black-and-white page whose file draws it in two other colours (a 1-bit
// palette) keeps them on both bilevel routes: its data stays JBIG2 or Group 4,
// and mupdf shows exactly the source's colours. Leptonica reads a palette
// PNG as RGB and keeps a BMP's or TIFF's palette, so both ways in are
// covered; the darker colour may be either entry. A page in white and black
// stays plain grey.
TEST_F(ConvertImage, ATwoColourPageKeepsItsColoursOnTheBilevelRoutes) {
  struct Case {
    const char* name;
    int format;
    std::array<l_uint32, 2> palette;  // 0xRRGGBB of entries 0 and 1
    const char* colourSpace;          // as pdfimages lists it
  };
  const Case cases[] = {
      {"yellow_red.png", IFF_PNG, {0xFFFF00, 0xFF0000}, "index"},
      {"red_yellow.png", IFF_PNG, {0xFF0000, 0xFFFF00}, "index"},
      {"navy_cream.bmp", IFF_BMP, {0x000080, 0xFFF8DC}, "index"},
      {"yellow_red.tif", IFF_TIFF_ZIP, {0xFFFF00, 0xFF0000}, "index"},
      {"white_black.png", IFF_PNG, {0xFFFFFF, 0x000000}, "gray"},
  };
  for (const Case& c : cases) {
    for (const bool jbig2 : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (jbig2 ? " JBIG2" : " Group 4"));
      imaging::PixPtr page = testing::BilevelPicture(240, 160);
      PIXCMAP* cmap = pixcmapCreate(1);
      for (const l_uint32 colour : c.palette) {
        pixcmapAddColor(cmap, colour >> 16, (colour >> 8) & 0xFF, colour & 0xFF);
      }
      pixSetColormap(page.get(), cmap);
      pixSetResolution(page.get(), 100, 100);
      const std::string source = dir_.File(c.name);
      ASSERT_EQ(pixWrite(source.c_str(), page.get(), c.format), 0);
      const std::string pdf = dir_.File(std::string(c.name) + (jbig2 ? ".jbig2" : ".g4") + ".pdf");
      ConversionSettings settings;
      settings.BwToJbig2 = jbig2;
      const Result r = Convert(source, pdf, settings);
      ASSERT_EQ(r.error, "");
      ASSERT_TRUE(QpdfClean(pdf));
      const std::string listed = testing::RunTool({"pdfimages", "-list", pdf}).out;
      EXPECT_NE(listed.find(std::string(" ") + c.colourSpace + " "), std::string::npos) << listed;
      EXPECT_NE(listed.find(jbig2 ? " jbig2 " : " ccitt "), std::string::npos) << listed;
      const imaging::PixPtr expected(pixRemoveColormap(page.get(), REMOVE_CMAP_TO_FULL_COLOR));
      const imaging::PixPtr drawn = Render(pdf, 1, 100, dir_.Path());
      ASSERT_TRUE(drawn);
      ASSERT_EQ(pixGetWidth(drawn.get()), 240);
      ASSERT_EQ(pixGetHeight(drawn.get()), 160);
      int wrong = 0;
      l_uint32 shown = 0, meant = 0;
      for (int y = 0; y < 160; ++y) {
        for (int x = 0; x < 240; ++x) {
          pixGetPixel(drawn.get(), x, y, &shown);
          pixGetPixel(expected.get(), x, y, &meant);
          if (shown >> 8 != meant >> 8) ++wrong;
        }
      }
      EXPECT_EQ(wrong, 0) << "the page does not show the source's two colours, e.g. "
                          << std::hex << (shown >> 8) << " for " << (meant >> 8);
    }
  }
}

// A full disk names its reason, and the earlier PDF of the name survives.
TEST_F(ConvertImage, AFullDiskSaysSoAndKeepsTheEarlierPdf) {
  const std::string disk = dir_.File("disk/");
  testing::SmallDisk small(disk, "512k");
  if (!small.Mounted()) GTEST_SKIP() << "a tmpfs cannot be mounted here: " << small.Reason();
  const std::string pdf = disk + "photo.pdf";
  const std::string earlierSource = dir_.File("small.tif");
  testing::WriteTiff(earlierSource, {Page(8, 3, 32, 32, 72)});
  ASSERT_EQ(Convert(earlierSource, pdf, {}).error, "");
  const std::vector<std::uint8_t> earlier = testing::ReadBytes(pdf);
  // What is left of the disk holds the earlier PDF but not a large one.
  testing::WriteBytes(disk + "filler", std::vector<std::uint8_t>(400 * 1024, 0x55));

  const std::string source = dir_.File("photo.tif");
  testing::WriteTiff(source, {Page(8, 3, 1200, 900, 150)});
  ConversionSettings settings;
  settings.ColourToJpeg2000 = false;
  settings.JpegQuality = 100;
  const Result r = Convert(source, pdf, settings);
  // The image data goes into the PDF as it is loaded, so the disk fills
  // there: the loading went well, the saving failed.
  EXPECT_EQ(r.error.rfind("图像保存失败!", 0), 0u) << r.error;
  EXPECT_NE(r.error.find("Couldn't write PDF file '" + pdf + "' (No space left on device)"),
            std::string::npos)
      << r.error;
  EXPECT_EQ(testing::ReadBytes(pdf), earlier);
  EXPECT_TRUE(HiddenFiles(disk).empty());
  ASSERT_EQ(r.log.size(), 7u);
  EXPECT_EQ(r.log[4], " 大小:0");
}

struct OddCase {
  const char* name;
  const char* fileName;
  std::function<void(const std::string&)> make;
  const char* messagePrefix;  // null: converts
  int pages;
  const char* messageSuffix = "";  // after the source path
};

class OddSources : public ConvertImage, public ::testing::WithParamInterface<OddCase> {};

TEST_P(OddSources, ConvertOrFailWithTheMessage) {
  const OddCase& c = GetParam();
  const std::string source = dir_.File(c.fileName);
  c.make(source);
  if (!fs::exists(fs::symlink_status(source)))
    GTEST_SKIP() << "not installed: convert (ImageMagick, makes the fixture)";
  const std::string pdf = dir_.File("odd.pdf");
  const Result r = Convert(source, pdf, {});
  if (c.messagePrefix) {
    EXPECT_EQ(r.error, c.messagePrefix + source + c.messageSuffix);
    return;
  }
  ASSERT_EQ(r.error, "");
  EXPECT_TRUE(QpdfClean(pdf));
  EXPECT_EQ(static_cast<int>(PageSizes(pdf).size()), c.pages);
}

INSTANTIATE_TEST_SUITE_P(
    RealWorld, OddSources,
    ::testing::Values(
        OddCase{"truncated_jpeg", "cut.jpg",
                [](const std::string& p) {
                  auto pix = testing::ColourPicture(256, 128);
                  pixWriteJpeg(p.c_str(), pix.get(), 90, 0);
                  auto bytes = testing::ReadBytes(p);
                  bytes.resize(bytes.size() / 2);
                  testing::WriteBytes(p, bytes);
                },
                "图像加载失败!", 0, " (damaged JPEG)"},
        OddCase{"zero_byte_tif", "empty.tif", [](const std::string& p) { testing::WriteBytes(p, {}); },
                "未知的图像类型!", 0},
        // Anything that is no regular file says what it is and is never
        // read (a named pipe would wait for a writer).
        OddCase{"folder_named_jpg", "x.jpg", [](const std::string& p) { fs::create_directory(p); },
                "图像信息获取失败!", 0, " (是一个目录,不是图像文件)"},
        OddCase{"named_pipe_jpg", "pipe.jpg",
                [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); },
                "图像信息获取失败!", 0, " (是一个命名管道,不是图像文件)"},
        // A file that is there but cannot be opened says why.
        OddCase{"symbolic_link_loop", "loop.jpg",
                [](const std::string& p) { fs::create_symlink(fs::path(p).filename(), p); },
                "图像信息获取失败!", 0, " (Too many levels of symbolic links)"},
        OddCase{"tags_lie_about_pages", "lies.tif",
                [](const std::string& p) {
                  TIFF* tif = TIFFOpen(p.c_str(), "w");
                  for (int page = 0; page < 2; ++page) {
                    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 16);
                    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 8);
                    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
                    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
                    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
                    TIFFSetField(tif, TIFFTAG_PAGENUMBER, page, 9);
                    uint8_t row[16] = {};
                    for (int y = 0; y < 8; ++y) TIFFWriteScanline(tif, row, y, 0);
                    TIFFWriteDirectory(tif);
                  }
                  TIFFClose(tif);
                },
                nullptr, 2},
        OddCase{"tiff_16bit", "deep.tif",
                [](const std::string& p) { testing::WriteTiff(p, {Page(16, 3, 64, 32, 100)}); }, nullptr, 1},
        OddCase{"cmyk_jpeg", "cmyk.jpg", [](const std::string& p) { testing::WriteCmykJpeg(p, 64, 32); },
                nullptr, 1},
        OddCase{"palette_png_with_transparency", "pal.png",
                [](const std::string& p) {
                  if (!testing::HaveTool("convert")) return;
                  testing::RunTool({"convert", "-size", "64x48", "xc:none", "-fill", "red", "-draw",
                                    "circle 32,24 32,10", "-type", "PaletteAlpha", p});
                },
                nullptr, 1},
        OddCase{"gif_all_frames", "anim.gif",
                [](const std::string& p) { testing::WriteGif(p, {{10, 6}, {12, 8}, {9, 5}}); }, nullptr, 3}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace pixdoc
