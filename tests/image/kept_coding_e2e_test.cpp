// Sources kept as they are (--keep-source-coding), judged by tools no one
// here wrote: pdfimages gives back the stream the PDF holds, qpdf checks the
// file, mutool renders the page, djpeg decodes the source. Real scans of the
// corpus where they exist (JPEG book pages, JPEG 2000), small pages made by
// jpegtran, ImageMagick and opj_compress from them for the other codings.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/imaging/image_view.h"
#include "platform/imaging/pix_ptr.h"
#include "tests/support/file_contents.h"
#include "tests/support/outside_tools.h"
#include "tests/support/private_home.h"
#include "tests/support/scratch_folder.h"

namespace pixdoc {
namespace {

namespace fs = std::filesystem;
using imaging::PixPtr;
using testing::RunTool;
using testing::ToolResult;

const std::string kCli = std::string(PIXDOC_BIN_DIR) + "/pixdoc-cli";
const std::string kScans = std::string(PIXDOC_SOURCE_DIR) + "/tests/data/real_scans/";
const std::string kChecker = std::string(PIXDOC_SOURCE_DIR) + "/tests/pdfa/pdfa_check.py";

std::string Bytes(const std::string& path) { return testing::ReadFile(path); }

// The first image of the PDF as pdfimages lists it: type and encoding.
std::pair<std::string, std::string> FirstImage(const std::string& pdf) {
  std::istringstream lines(RunTool({"pdfimages", "-list", pdf}).out);
  std::string line;
  for (int row = 0; std::getline(lines, line);) {
    if (++row <= 2) continue;
    std::istringstream fields(line);
    std::vector<std::string> f;
    for (std::string w; fields >> w;) f.push_back(w);
    if (f.size() >= 9) return {f[2], f[8]};
  }
  return {};
}

PixPtr ReadRgb(const std::string& path) {
  PixPtr pix(pixRead(path.c_str()));
  return pix ? PixPtr(pixConvertTo32(pix.get())) : nullptr;
}

// Pixels that differ between two pictures of one size, and the largest
// difference of a sample; -1 when the sizes differ.
struct Difference {
  long pixels = -1;
  int largest = 0;
};

Difference Compare(PIX* a, PIX* b) {
  Difference d;
  if (!a || !b || pixGetWidth(a) != pixGetWidth(b) || pixGetHeight(a) != pixGetHeight(b)) return d;
  d.pixels = 0;
  for (int y = 0; y < pixGetHeight(a); ++y) {
    for (int x = 0; x < pixGetWidth(a); ++x) {
      l_uint32 p = 0, q = 0;
      pixGetPixel(a, x, y, &p);
      pixGetPixel(b, x, y, &q);
      int most = 0;
      for (int shift : {L_RED_SHIFT, L_GREEN_SHIFT, L_BLUE_SHIFT}) {
        most = std::max(most, std::abs(int((p >> shift) & 0xff) - int((q >> shift) & 0xff)));
      }
      if (most > 0) ++d.pixels;
      d.largest = std::max(d.largest, most);
    }
  }
  return d;
}

class KeptCoding : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(kCli)) GTEST_SKIP() << "pixdoc-cli is not built";
    PIXDOC_REQUIRE_TOOLS("qpdf", "pdfimages", "mutool", "jpegtran", "djpeg", "convert",
                         "opj_compress", "tiffcp");
    home_.emplace(scratch_.File("private"));
  }
  void TearDown() override { home_.reset(); }

  // A copy of `source` under `name` in a folder of its own, converted alone
  // with the options; the PDF's path, empty when the run failed.
  std::string Convert(const std::string& source, const std::string& name,
                      std::vector<std::string> options) {
    const std::string in = scratch_.MakeFolder("in-" + name);
    fs::copy_file(source, in + name);
    const std::string out = scratch_.File("out-" + name);
    std::vector<std::string> argv = {kCli, "convert", in, out, "--masks", "*.*", "--log-dir",
                                     scratch_.File("logs"), "-q", "-j", "1"};
    argv.insert(argv.end(), options.begin(), options.end());
    const ToolResult run = RunTool(argv);
    EXPECT_LE(run.status, 1) << name << ": " << run.out << run.err;
    EXPECT_EQ(Bytes(in + name), Bytes(source)) << "the source was touched";
    const std::string pdf = out + "/" + fs::path(name).stem().string() + ".pdf";
    if (!fs::exists(pdf)) return {};
    EXPECT_EQ(RunTool({"qpdf", "--check", pdf}).status, 0) << name;
    return pdf;
  }

  // The bytes of the first image stream as pdfimages writes it out as it is.
  std::string Stream(const std::string& pdf, const char* format) {
    const std::string root = scratch_.File("stream");
    for (const auto& entry : fs::directory_iterator(scratch_.Path())) {
      if (entry.path().filename().string().starts_with("stream-")) fs::remove(entry.path());
    }
    RunTool({"pdfimages", format, "-f", "1", "-l", "1", pdf, root});
    for (const auto& entry : fs::directory_iterator(scratch_.Path())) {
      if (entry.path().filename().string().starts_with("stream-000")) {
        return Bytes(entry.path().string());
      }
    }
    return {};
  }

  // The first page rendered by mupdf at `dpi`.
  PixPtr Render(const std::string& pdf, int dpi) {
    const std::string png = scratch_.File("render.png");
    RunTool({"mutool", "draw", "-q", "-r", std::to_string(dpi), "-c", "rgb", "-o", png, pdf, "1"});
    return ReadRgb(png);
  }

  // A page made by a tool from a corpus scan; the path. The file made is
  // the argument "OUT", else the last one.
  std::string Make(const std::string& name, std::vector<std::string> argv) {
    const std::string path = scratch_.File(name);
    bool placed = false;
    for (std::string& arg : argv) {
      if (arg == "OUT") arg = path, placed = true;
      if (arg == "PNG8:OUT") arg = "PNG8:" + path, placed = true;
    }
    if (!placed) argv.push_back(path);
    const ToolResult made = RunTool(argv);
    EXPECT_EQ(made.status, 0) << name << ": " << made.err;
    return path;
  }

  testing::ScratchFolder scratch_;
  std::optional<testing::PrivateHome> home_;
};

// JPEG pages, real book scans and the same made progressive, grey and CMYK:
// the PDF holds the file itself, and mupdf shows the pixels djpeg decodes
// from it. The PDF is never larger than the source by more than the
// document's own few hundred bytes.
TEST_F(KeptCoding, JpegPagesGoInAsTheyAre) {
  const std::string scan = kScans + "w91frag.jpg";
  struct Case {
    std::string name, source;
    bool cmyk;
  };
  const std::vector<Case> cases = {
      {"lucasta.jpg", kScans + "lucasta.047.jpg", false},
      {"zanotti.jpg", kScans + "zanotti-78.jpg", false},
      {"progressive.jpg",
       Make("progressive.jpg", {"jpegtran", "-progressive", "-outfile", "OUT", scan}), false},
      {"grey.jpg", Make("grey.jpg", {"jpegtran", "-grayscale", "-outfile", "OUT", scan}), false},
      {"cmyk.jpg", Make("cmyk.jpg", {"convert", scan, "-colorspace", "CMYK", "-quality", "85"}),
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string pdf = Convert(c.source, c.name, {"--keep-source-coding"});
    ASSERT_FALSE(pdf.empty());
    EXPECT_EQ(FirstImage(pdf).second, "jpeg");
    const std::string source = Bytes(c.source);
    EXPECT_EQ(Stream(pdf, "-j"), source) << "the PDF does not hold the file itself";
    EXPECT_LT(fs::file_size(pdf), source.size() + 1500);
    if (c.cmyk) continue;  // CMYK is shown through the reader's own colour conversion
    const std::string decoded = scratch_.File("decoded.pnm");
    ASSERT_EQ(RunTool({"djpeg", "-pnm", "-outfile", decoded, c.source}).status, 0);
    const PixPtr expected = ReadRgb(decoded);
    imaging::ImageView view;
    ASSERT_TRUE(view.Load(c.source));
    const Difference d = Compare(Render(pdf, view.LoadParams().xResolution).get(), expected.get());
    EXPECT_EQ(d.pixels, 0) << "largest difference " << d.largest;
  }
  // Without the option the same page is coded again.
  const std::string usual = Convert(kScans + "lucasta.047.jpg", "usual.jpg", {});
  EXPECT_EQ(FirstImage(usual).second, "jpx");
}

// A kept page is decoded first like any other: a JPEG cut short, or one
// whose header claims a page larger than any JPEG, fails with the usual
// route's message and leaves no PDF; its file is never taken on trust.
TEST_F(KeptCoding, DamagedJpegFailsAsOnTheUsualRoute) {
  const std::string scan = Bytes(kScans + "lucasta.047.jpg");
  testing::WriteFile(scratch_.File("cut.jpg"), scan.substr(0, 30000));
  testing::WriteFile(scratch_.File("huge.jpg"),
                     std::string("\xff\xd8\xff\xc0\x00\x11\x08\xff\xff\xff\xff\x03\x01\x22\x00"
                                 "\x02\x11\x01\x03\x11\x01\xff\xda\x00\x08\x01\x01\x00\x00\x3f\x00",
                                 31));
  const std::pair<const char*, const char*> cases[] = {{"cut.jpg", "图像加载失败!"},
                                                        {"huge.jpg", "图像信息获取失败!"}};
  for (const auto& [name, message] : cases) {
    SCOPED_TRACE(name);
    for (const bool kept : {false, true}) {
      const std::string in =
          scratch_.MakeFolder(std::string("broken-") + name + (kept ? "-kept" : ""));
      fs::copy_file(scratch_.File(name), in + name);
      const std::string out = in + "out";
      std::vector<std::string> argv = {kCli, "convert", in + name, out, "--log-dir", in + "logs",
                                       "-q", "-j", "1"};
      if (kept) argv.push_back("--keep-source-coding");
      EXPECT_EQ(RunTool(argv).status, 2);
      EXPECT_FALSE(fs::exists(out + "/" + fs::path(name).stem().string() + ".pdf"));
      EXPECT_EQ(Bytes(in + name), Bytes(scratch_.File(name)));
      const std::string log = Bytes(in + "logs/处理日志_不合格.txt");
      EXPECT_NE(log.find(std::string(message) + in + name), std::string::npos) << log;
    }
  }
}

// The text layer and the turn of a kept page are those of its usual route:
// both are read from the same decoded pixels. A book page fed sideways
// (turned by jpegtran without loss) keeps its file, is shown turned as on
// the usual route, and carries the same text.
TEST_F(KeptCoding, TextLayerAndTurnAsOnTheUsualRoute) {
  PIXDOC_REQUIRE_TOOLS("pdftotext", "pdfinfo");
  const std::string sideways = Make("sideways.jpg", {"jpegtran", "-rotate", "90", "-outfile",
                                                     "OUT", kScans + "lucasta.047.jpg"});
  const std::vector<std::string> twoLayer = {"--two-layer", "--ocr-lang", "2"};
  std::vector<std::string> keep = twoLayer;
  keep.push_back("--keep-source-coding");
  const std::string kept = Convert(sideways, "kept.jpg", keep);
  const std::string usual = Convert(sideways, "usual.jpg", twoLayer);
  ASSERT_FALSE(kept.empty());
  ASSERT_FALSE(usual.empty());
  EXPECT_EQ(Stream(kept, "-j"), Bytes(sideways));
  const auto rotation = [](const std::string& pdf) {
    std::istringstream lines(RunTool({"pdfinfo", pdf}).out);
    for (std::string line; std::getline(lines, line);) {
      if (line.starts_with("Page rot:")) return line;
    }
    return std::string();
  };
  EXPECT_FALSE(rotation(kept).empty());
  EXPECT_EQ(rotation(kept), rotation(usual));
  const std::string text = RunTool({"pdftotext", kept, "-"}).out;
  EXPECT_GT(text.size(), 200u);
  EXPECT_EQ(text, RunTool({"pdftotext", usual, "-"}).out);
}

// The angle (degrees) at which the lines of a rendered page stand, as
// Leptonica measures it; 0 when it finds none.
double RenderedSkew(PIX* page) {
  const PixPtr grey(pixConvertRGBToLuminance(page));
  const PixPtr binary(pixThresholdToBinary(grey.get(), 128));
  l_float32 degrees = 0, confidence = 0;
  if (pixFindSkew(binary.get(), &degrees, &confidence) != 0) return 0;
  return degrees;
}

// With --deskew a page that is straightened is no longer the source's own
// picture: it is coded again, and shows straight. A page that needs no
// straightening keeps its passthrough: the PDF holds the JPEG byte for byte.
TEST_F(KeptCoding, StraightenedPagesAreCodedAgainStraightOnesKept) {
  const std::string straight = kScans + "lucasta.047.jpg";
  const std::string crooked = Make("crooked.jpg", {"convert", straight, "-background", "white",
                                                   "-rotate", "3", "-quality", "90"});
  ASSERT_GT(std::abs(RenderedSkew(ReadRgb(crooked).get())), 2.5) << "the fixture is not crooked";
  const std::vector<std::string> options = {"--keep-source-coding", "--deskew"};

  const std::string kept = Convert(straight, "straight.jpg", options);
  ASSERT_FALSE(kept.empty());
  EXPECT_EQ(FirstImage(kept).second, "jpeg");
  EXPECT_EQ(Stream(kept, "-j"), Bytes(straight)) << "the straight page lost its passthrough";

  const std::string straightened = Convert(crooked, "crooked.jpg", options);
  ASSERT_FALSE(straightened.empty());
  EXPECT_EQ(FirstImage(straightened).second, "jpx") << "the crooked source data was kept";
  const PixPtr shown = Render(straightened, 96);
  ASSERT_TRUE(shown);
  EXPECT_LT(std::abs(RenderedSkew(shown.get())), 0.5) << "the page does not show straight";
}

// `jpeg` with an EXIF segment that gives `orientation`, as a camera writes it
// (big-endian, the Orientation tag alone).
std::string WithExifOrientation(const std::string& jpeg, int orientation) {
  const std::string exif = std::string("Exif\0\0MM\0\x2a\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01\0", 25) +
                           static_cast<char>(orientation) + std::string(6, '\0');
  const std::size_t length = exif.size() + 2;
  return jpeg.substr(0, 2) + "\xff\xe1" + static_cast<char>(length >> 8) +
         static_cast<char>(length & 0xff) + exif + jpeg.substr(2);
}

// The mean difference of the samples of two pictures of one size; -1 when
// the sizes differ.
double MeanDifference(PIX* a, PIX* b) {
  if (!a || !b || pixGetWidth(a) != pixGetWidth(b) || pixGetHeight(a) != pixGetHeight(b)) return -1;
  double sum = 0;
  for (int y = 0; y < pixGetHeight(a); ++y) {
    for (int x = 0; x < pixGetWidth(a); ++x) {
      l_uint32 p = 0, q = 0;
      pixGetPixel(a, x, y, &p);
      pixGetPixel(b, x, y, &q);
      for (int shift : {L_RED_SHIFT, L_GREEN_SHIFT, L_BLUE_SHIFT}) {
        sum += std::abs(int((p >> shift) & 0xff) - int((q >> shift) & 0xff));
      }
    }
  }
  return sum / (3.0 * pixGetWidth(a) * pixGetHeight(a));
}

// A picture whose file says it is shown turned or mirrored (EXIF in a JPEG,
// the Orientation tag in a TIFF) becomes a page shown as every viewer shows
// it (ImageMagick's -auto-orient is the judge): on the usual route its
// pixels are turned; on the kept route a turned JPEG keeps its bytes and
// the page is shown by its rotation, while a mirrored one, which no
// rotation shows, is coded again. The log gives the page's size as shown.
TEST_F(KeptCoding, PicturesAreShownAsTheirFileSays) {
  PIXDOC_REQUIRE_TOOLS("tiffset");
  // A colour page stored lying on its side.
  const std::string stored = Make("stored.jpg", {"jpegtran", "-rotate", "270", "-outfile", "OUT",
                                                 kScans + "colorpage.030.jpg"});
  struct Case {
    std::string name;
    int orientation;
    bool keepsBytes;  // on the kept route
  };
  const std::vector<Case> cases = {
      {"phone.jpg", 6, true},   {"upside-down.jpg", 3, true}, {"left.jpg", 8, true},
      {"transposed.jpg", 5, false}, {"mirrored.jpg", 2, false},
      {"colour-6.tif", 6, false},  {"colour-8.tif", 8, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string source = scratch_.File(c.name);
    if (c.name.ends_with(".jpg")) {
      testing::WriteFile(source, WithExifOrientation(Bytes(stored), c.orientation));
    } else {
      Make(c.name, {"convert", stored, "-compress", "LZW", "OUT"});
      ASSERT_EQ(RunTool({"tiffset", "-s", "274", std::to_string(c.orientation), source}).status, 0);
    }
    const std::string shownFile = scratch_.File("shown.png");
    ASSERT_EQ(RunTool({"convert", source, "-auto-orient", "-strip", shownFile}).status, 0);
    const PixPtr shown = ReadRgb(shownFile);
    ASSERT_TRUE(shown);
    const bool upright = pixGetHeight(shown.get()) > pixGetWidth(shown.get());
    imaging::ImageView view;
    ASSERT_TRUE(view.Load(source));
    const int dpi = view.LoadParams().xResolution;
    for (const bool keep : {false, true}) {
      SCOPED_TRACE(keep ? "kept" : "usual");
      const std::string name = (keep ? "kept-" : "usual-") + c.name;
      const std::string pdf =
          Convert(source, name, keep ? std::vector<std::string>{"--keep-source-coding"}
                                     : std::vector<std::string>{});
      ASSERT_FALSE(pdf.empty());
      const PixPtr page = Render(pdf, dpi);
      const bool asItIs = keep && c.keepsBytes;
      EXPECT_EQ(FirstImage(pdf).second, asItIs ? "jpeg" : "jpx");
      EXPECT_EQ(Stream(pdf, "-j") == Bytes(source), asItIs);
      if (asItIs) {
        EXPECT_EQ(Compare(page.get(), shown.get()).pixels, 0);
      } else {
        const double difference = MeanDifference(page.get(), shown.get());
        EXPECT_GE(difference, 0) << "the page is not the picture's size as shown";
        EXPECT_LT(difference, 15) << "the page does not show the picture as shown";
      }
      // "宽高:W,Hmm": the page as shown, upright or lying.
      const std::string log = Bytes(scratch_.File("logs") + "/处理日志_不合格.txt") +
                              Bytes(scratch_.File("logs") + "/处理日志_合格.txt");
      const std::size_t at = log.find("宽高:");
      ASSERT_NE(at, std::string::npos) << log;
      const double width = std::atof(log.c_str() + at + std::string("宽高:").size());
      const double height = std::atof(log.c_str() + log.find(',', at) + 1);
      EXPECT_EQ(height > width, upright) << log.substr(at, 60);
      std::filesystem::remove_all(scratch_.File("logs"));
    }
  }
}

// The text layer lies on the page as shown: a book page stored on its side
// whose EXIF data says to show it upright is recognised upright and its
// words are found where they stand on the page, kept or coded again, also
// when pages are not turned by their text.
TEST_F(KeptCoding, TheTextLayerOfATurnedPhotoLiesOnThePageAsShown) {
  PIXDOC_REQUIRE_TOOLS("pdftotext");
  const std::string stored = Make("book-side.jpg", {"jpegtran", "-rotate", "270", "-outfile",
                                                    "OUT", kScans + "lucasta.047.jpg"});
  const std::string source = scratch_.File("book.jpg");
  testing::WriteFile(source, WithExifOrientation(Bytes(stored), 6));
  const std::vector<std::string> twoLayer = {"--two-layer", "--ocr-lang", "2", "--turn-pages",
                                             "never"};
  std::vector<std::string> keep = twoLayer;
  keep.push_back("--keep-source-coding");
  const std::string kept = Convert(source, "kept.jpg", keep);
  const std::string usual = Convert(source, "usual.jpg", twoLayer);
  ASSERT_FALSE(kept.empty());
  ASSERT_FALSE(usual.empty());
  EXPECT_EQ(Stream(kept, "-j"), Bytes(source));
  const std::string text = RunTool({"pdftotext", kept, "-"}).out;
  EXPECT_NE(text.find("BIOGRAPHICAL NOTICE"), std::string::npos) << text.substr(0, 300);
  EXPECT_EQ(text, RunTool({"pdftotext", usual, "-"}).out);
  // Where the first word stands, in the coordinates of the page as shown.
  const auto firstWord = [](const std::string& pdf) {
    const std::string boxes = RunTool({"pdftotext", "-bbox", pdf, "-"}).out;
    const std::size_t at = boxes.find("<word ");
    return at == std::string::npos ? std::string() : boxes.substr(at, boxes.find('>', at) - at);
  };
  const std::string keptWord = firstWord(kept), usualWord = firstWord(usual);
  ASSERT_FALSE(keptWord.empty());
  const auto number = [](const std::string& word, const char* key) {
    return std::atof(word.c_str() + word.find(key) + std::strlen(key) + 2);
  };
  for (const char* key : {"xMin", "yMin", "xMax", "yMax"}) {
    EXPECT_NEAR(number(keptWord, key), number(usualWord, key), 1.0) << keptWord << usualWord;
  }
}

// JPEG 2000: a plain sRGB JP2 goes in as it is, also under PDF/A-2 (it
// fits the JPEG 2000 rules there); a file with 16-bit samples, which not
// every reader shows as our decoder does, goes the usual route; under
// PDF/A-1b, which has no JPEG 2000, the JP2 page goes as JPEG.
TEST_F(KeptCoding, Jpeg2000PagesGoInAsTheyAreWhereTheDocumentAdmitsThem) {
  const std::string jp2 = kScans + "test-card-lossless.jp2";
  struct Case {
    std::string name, source;
    std::vector<std::string> options;
    std::string encoding;
    bool asItIs;
  };
  const Case cases[] = {
      {"card.jp2", jp2, {"--keep-source-coding"}, "jpx", true},
      {"card-2b.jp2", jp2, {"--keep-source-coding", "--pdfa", "2b"}, "jpx", true},
      {"card-1b.jp2", jp2, {"--keep-source-coding", "--pdfa", "1b", "--colour-jpeg"}, "jpeg",
       false},
      {"deep.jp2", kScans + "16bit.cropped.jp2", {"--keep-source-coding"}, "jpx", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string pdf = Convert(c.source, c.name, c.options);
    ASSERT_FALSE(pdf.empty());
    EXPECT_EQ(FirstImage(pdf).second, c.encoding);
    EXPECT_EQ(Stream(pdf, "-jp2") == Bytes(c.source), c.asItIs);
    if (c.options.size() > 1 && fs::exists("/usr/bin/python3")) {
      const ToolResult check = RunTool({"/usr/bin/python3", kChecker, pdf});
      EXPECT_EQ(check.status, 0) << check.out << check.err;
    }
  }
}

// Lossless sources: a PNG or an LZW or Deflate TIFF page goes in
// losslessly (mupdf shows exactly the source's pixels) when that is
// smaller than its usual route, and its usual way otherwise; either way the
// PDF is no larger than the usual route's.
TEST_F(KeptCoding, LosslessPagesGoInLosslesslyWhenSmaller) {
  // A typewritten page in grey: few grey levels, lossless wins. A photo-like
  // page of noise: the usual route wins.
  const std::string text = Make("text.png", {"convert", "-size", "1200x1600", "xc:white",
                                             "-fill", "gray20", "-pointsize", "28", "-annotate",
                                             "+100+200", "Lorem ipsum dolor sit amet,\nconsectetur "
                                             "adipiscing elit.\nSed do eiusmod tempor.",
                                             "-type", "Grayscale", "-depth", "8"});
  struct Case {
    std::string name, source;
    bool lossless;
  };
  const std::vector<Case> cases = {
      {"text.png", text, true},
      {"text-lzw.tif", Make("text-lzw.tif", {"convert", text, "-compress", "LZW"}), true},
      {"text-zip.tif", Make("text-zip.tif", {"convert", text, "-compress", "Zip"}), true},
      {"text-rgb.png",
       Make("text-rgb.png", {"convert", text, "-fill", "red", "-draw", "rectangle 50,50 300,120",
                             "-type", "TrueColor", "-define", "png:color-type=2"}),
       true},
      {"palette.png", Make("palette.png", {"convert", text, "-fill", "blue", "-draw",
                                           "rectangle 50,50 300,120", "-colors", "16",
                                           "PNG8:OUT"}),
       true},
      // A real palette photograph: so small that its JPEG 2000 is smaller.
      {"weasel.png", kScans + "weasel8.240c.png", false},
      {"noise.png", Make("noise.png", {"convert", "-size", "600x400", "plasma:", "+noise",
                                       "Gaussian", "-depth", "8"}),
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string pdf = Convert(c.source, c.name, {"--keep-source-coding"});
    const std::string usual = Convert(c.source, "usual-" + c.name, {});
    ASSERT_FALSE(pdf.empty());
    ASSERT_FALSE(usual.empty());
    EXPECT_EQ(FirstImage(pdf).second, c.lossless ? "image" : "jpx");
    EXPECT_LE(fs::file_size(pdf), fs::file_size(usual));
    if (!c.lossless) continue;
    imaging::ImageView view;
    ASSERT_TRUE(view.Load(c.source));
    view.ConvertTo24Bit();
    const PixPtr expected(pixConvertTo32(view.Bitmap()));
    const Difference d = Compare(Render(pdf, view.LoadParams().xResolution).get(), expected.get());
    EXPECT_EQ(d.pixels, 0) << "largest difference " << d.largest;
  }
}

}  // namespace
}  // namespace pixdoc
