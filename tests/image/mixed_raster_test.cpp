// Colour and grey document pages as mixed raster content (--colour-mrc),
// judged by tools no one here wrote: qpdf --check, pdfimages for what the
// page holds, jbig2dec for the mask, mupdf and poppler renders against the
// source pixels. The pages come from make_document_pages (built beside the
// tests): a letter with a coloured letterhead, a red seal over the text and
// blue handwriting on yellowed, stained paper with show-through, and a page
// that is mostly a photograph.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/imaging/image_view.h"
#include "platform/imaging/pix_ptr.h"
#include "src/image/convert_image.h"
#include "src/image/mixed_raster_layers.h"
#include "src/util/error.h"
#include "src/util/temp_files.h"
#include "tests/support/file_contents.h"
#include "tests/support/outside_tools.h"
#include "tests/support/private_home.h"
#include "tests/support/scratch_folder.h"

namespace pixdoc {
namespace {

namespace fs = std::filesystem;
using imaging::PixPtr;
using testing::RunTool;
using testing::ScratchFolder;

const std::string kPages = PIXDOC_DOCUMENT_PAGES;

struct Box {
  int x0, y0, x1, y1;  // at 300 dpi
};
// Where make_document_pages draws the seal and the blue handwriting.
constexpr Box kSeal{1200, 1050, 1800, 1650};
constexpr Box kHandwriting{250, 1650, 1100, 1950};
// Lines of the letters' body text, clear of the seal.
constexpr Box kPrint{250, 480, 1150, 1000};

// The resolution make_document_pages wrote a page at, from its name.
int PageDpi(const std::string& page) { return page.ends_with("-300.jpg") ? 300 : 200; }

PixPtr LoadPage(const std::string& path) {
  imaging::ImageView view;
  if (!view.Load(path)) return nullptr;
  view.ConvertTo24Bit();
  return PixPtr(pixConvertTo32(view.Bitmap()));
}

PixPtr ReadRgb(const std::string& path) {
  PixPtr pix(pixRead(path.c_str()));
  return pix ? PixPtr(pixConvertTo32(pix.get())) : nullptr;
}

void Rgb(PIX* pix, int x, int y, int& r, int& g, int& b) {
  l_uint32 v = 0;
  pixGetPixel(pix, x, y, &v);
  r = (v >> L_RED_SHIFT) & 0xff;
  g = (v >> L_GREEN_SHIFT) & 0xff;
  b = (v >> L_BLUE_SHIFT) & 0xff;
}

struct Lab {
  double l = 0, a = 0, b = 0;
};

Lab ToLab(double r, double g, double b) {
  auto linear = [](double c) {
    c /= 255;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  const double R = linear(r), G = linear(g), B = linear(b);
  const double x = (0.4124 * R + 0.3576 * G + 0.1805 * B) / 0.95047;
  const double y = 0.2126 * R + 0.7152 * G + 0.0722 * B;
  const double z = (0.0193 * R + 0.1192 * G + 0.9505 * B) / 1.08883;
  auto f = [](double t) { return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116; };
  return {116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
}

double DeltaE76(const Lab& p, const Lab& q) {
  return std::sqrt((p.l - q.l) * (p.l - q.l) + (p.a - q.a) * (p.a - q.a) + (p.b - q.b) * (p.b - q.b));
}

// Mean colours, in source and render, of the source pixels in `box` that
// `ink` picks; false when it picks none.
template <typename Pick>
bool InkColours(PIX* source, PIX* render, Box box, Pick ink, Lab& inSource, Lab& inRender) {
  double n = 0, sr = 0, sg = 0, sb = 0, rr = 0, rg = 0, rb = 0;
  for (int y = box.y0; y < box.y1; ++y) {
    for (int x = box.x0; x < box.x1; ++x) {
      int r, g, b;
      Rgb(source, x, y, r, g, b);
      if (!ink(r, g, b)) continue;
      n += 1;
      sr += r, sg += g, sb += b;
      Rgb(render, x, y, r, g, b);
      rr += r, rg += g, rb += b;
    }
  }
  if (n == 0) return false;
  inSource = ToLab(sr / n, sg / n, sb / n);
  inRender = ToLab(rr / n, rg / n, rb / n);
  return true;
}

struct Listed {
  std::string type;
  std::string encoding;
  int width = 0;
};

std::vector<Listed> ListImages(const std::string& pdf) {
  std::vector<Listed> images;
  std::istringstream lines(RunTool({"pdfimages", "-list", pdf}).out);
  std::string line;
  int row = 0;
  while (std::getline(lines, line)) {
    if (++row <= 2) continue;
    std::istringstream fields(line);
    std::vector<std::string> f;
    for (std::string w; fields >> w;) f.push_back(w);
    if (f.size() >= 9) images.push_back({f[2], f[8], std::atoi(f[3].c_str())});
  }
  return images;
}

// The biggest 8-connected piece of pixels in which a and b differ.
int LargestDifference(PIX* a, PIX* b) {
  PixPtr difference(pixXor(nullptr, a, b));
  PIXA* pieces = nullptr;
  BOXA* boxes = pixConnCompPixa(difference.get(), &pieces, 8);
  int largest = 0;
  for (int i = 0; i < pixaGetCount(pieces); ++i) {
    PixPtr piece(pixaGetPix(pieces, i, L_CLONE));
    l_int32 count = 0;
    pixCountPixels(piece.get(), &count, nullptr);
    largest = std::max(largest, static_cast<int>(count));
  }
  pixaDestroy(&pieces);
  boxaDestroy(&boxes);
  return largest;
}

class MixedRaster : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    home_ = new ScratchFolder;
    privateHome_ = new testing::PrivateHome(home_->Path());
    SetTempFolder(home_->Path() + "temp/");
  }
  static void TearDownTestSuite() {
    SetTempFolder("");
    delete privateHome_;
    delete home_;
  }
  void SetUp() override { PIXDOC_REQUIRE_TOOLS("qpdf", "pdfimages", "mutool"); }

  // Converts a page of make_document_pages (or, with a path, any image);
  // the log comes back in `log`.
  std::string Convert(const std::string& page, bool layered, ImageLog& log,
                      ConversionSettings settings = {}) {
    settings.ColourMrc = layered;
    const std::string source = page.starts_with("/") ? page : kPages + page;
    const std::string pdf =
        dir_.File(fs::path(page).filename().string() + (layered ? ".mrc.pdf" : ".pdf"));
    try {
      ConvertImageToPdf(std::string(PIXDOC_BIN_DIR) + "/jbig2", "", source, pdf, settings, log);
    } catch (const Error& e) {
      ADD_FAILURE() << page << ": " << e.what();
    }
    return pdf;
  }
  PixPtr Mupdf(const std::string& pdf, int dpi) {
    const std::string png = dir_.File("mupdf.png");
    RunTool({"mutool", "draw", "-q", "-r", std::to_string(dpi), "-c", "rgb", "-o", png, pdf, "1"});
    return ReadRgb(png);
  }

  ScratchFolder dir_;
  static ScratchFolder* home_;
  static testing::PrivateHome* privateHome_;
};
ScratchFolder* MixedRaster::home_ = nullptr;
testing::PrivateHome* MixedRaster::privateHome_ = nullptr;

// Document pages at both resolutions, in colour and grey, go in layers:
// a sound PDF of a JPEG 2000 background under a JBIG2 stencil mask, and
// the log's size line ends in the layering sign after all its fields.
TEST_F(MixedRaster, DocumentPagesGoInLayers) {
  for (const char* page : {"letter-en-colour-300.jpg", "letter-zh-grey-200.jpg",
                           "form-colour-200.jpg", "letter-en-grey-300.jpg"}) {
    SCOPED_TRACE(page);
    ImageLog log;
    const std::string pdf = Convert(page, true, log);
    EXPECT_EQ(RunTool({"qpdf", "--check", pdf}).status, 0);
    ASSERT_EQ(log.size(), 7u);
    EXPECT_TRUE(log[1].ends_with(" 分层:是")) << log[1];
    const std::vector<Listed> images = ListImages(pdf);
    ASSERT_GE(images.size(), 2u);
    EXPECT_EQ(images[0].type, "image");
    EXPECT_EQ(images[0].encoding, "jpx");
    bool stencil = false;
    // pdfimages calls an image mask drawn alone a stencil, one that masks
    // an image a mask.
    for (const Listed& image : images) {
      stencil = stencil || ((image.type == "stencil" || image.type == "mask") && image.encoding == "jbig2");
    }
    EXPECT_TRUE(stencil);
  }
}

// Without the option nothing changes: one JPEG 2000 image, no layering sign.
// A page that is mostly photograph goes that way too, and says so; so does
// a page whose layers would not be smaller than the page made whole (pure
// noise).
TEST_F(MixedRaster, PhotographAndDefaultGoTheOrdinaryWay) {
  PIXDOC_REQUIRE_TOOLS("convert");
  const std::string noise = dir_.File("noise.png");
  ASSERT_EQ(RunTool({"convert", "-seed", "3", "-size", "1000x1400", "xc:white", "+noise",
                     "Random", "-units", "PixelsPerInch", "-density", "200", noise})
                .status,
            0);
  struct Case {
    std::string page;
    bool option;
    const char* lineEnd;
  };
  for (const Case& c : {Case{"letter-en-colour-300.jpg", false, "24位真彩色"},
                        Case{"photo-colour-300.jpg", true, "24位真彩色 分层:否"},
                        Case{"photo-grey-200.jpg", true, "24位真彩色 分层:否"},
                        Case{noise, true, "24位真彩色 分层:否"}}) {
    SCOPED_TRACE(c.page);
    ImageLog log;
    const std::string pdf = Convert(c.page, c.option, log);
    EXPECT_EQ(RunTool({"qpdf", "--check", pdf}).status, 0);
    ASSERT_EQ(log.size(), 7u);
    EXPECT_TRUE(log[1].ends_with(c.lineEnd)) << log[1];
    const std::vector<Listed> images = ListImages(pdf);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].encoding, "jpx");
  }
}

// The masks in the PDF, decoded by jbig2dec, are the page's ink: the
// encoder drew no glyph in place of another (every difference is edge
// noise). The letter's black text and red seal are two ink groups.
TEST_F(MixedRaster, MasksDecodeToThePagesInk) {
  PIXDOC_REQUIRE_TOOLS("jbig2dec");
  for (const char* page : {"letter-en-colour-300.jpg", "letter-zh-grey-200.jpg"}) {
    SCOPED_TRACE(page);
    ImageLog log;
    const std::string pdf = Convert(page, true, log);
    const ScratchFolder raw;
    ASSERT_EQ(RunTool({"pdfimages", "-all", pdf, raw.File("image")}).status, 0);
    PixPtr source = LoadPage(kPages + page);
    ASSERT_TRUE(source);
    const MixedRasterLayers layers = SeparateLayers(source.get(), PageDpi(page));
    ASSERT_TRUE(layers.mask);
    PixPtr decoded(pixCreate(pixGetWidth(source.get()), pixGetHeight(source.get()), 1));
    int streams = 0;
    for (const auto& entry : fs::directory_iterator(raw.Path())) {
      std::string stream = entry.path().string();
      if (!stream.ends_with(".jb2e")) continue;
      ++streams;
      const std::string globals = stream.substr(0, stream.size() - 1) + "g";
      std::vector<std::string> decode{"jbig2dec", "-e", "-t", "pbm", "-o", raw.File("mask.pbm")};
      if (fs::exists(globals)) decode.push_back(globals);
      decode.push_back(stream);
      ASSERT_EQ(RunTool(decode).status, 0) << stream;
      PixPtr mask(pixRead(raw.File("mask.pbm").c_str()));
      ASSERT_TRUE(mask);
      pixOr(decoded.get(), decoded.get(), mask.get());
    }
    EXPECT_EQ(streams, static_cast<int>(layers.inks.size()));
    EXPECT_LE(LargestDifference(layers.mask.get(), decoded.get()), 20);
  }
  PixPtr letter = LoadPage(kPages + "letter-en-colour-300.jpg");
  EXPECT_EQ(SeparateLayers(letter.get(), 300).inks.size(), 2u);
}

// The seal stays red and the handwriting blue in mupdf's render; the
// paper around the text keeps its colour. The print keeps the darkness of
// its strokes' cores (dark, neutral pixels): the mask draws the soft edges
// in the ink colour too, and a colour averaged over them (ΔE 5.3 here)
// pales the text.
TEST_F(MixedRaster, InkAndPaperKeepTheirColours) {
  ImageLog log;
  const std::string pdf = Convert("letter-en-colour-300.jpg", true, log);
  PixPtr source = LoadPage(kPages + "letter-en-colour-300.jpg");
  PixPtr render = Mupdf(pdf, 300);
  ASSERT_TRUE(source && render);
  ASSERT_EQ(pixGetWidth(render.get()), pixGetWidth(source.get()));
  struct Ink {
    const char* name;
    Box box;
    bool (*pick)(int, int, int);
    double largestDeltaE;
  };
  const Ink inks[] = {
      {"seal", kSeal, [](int r, int g, int b) { return r - std::max(g, b) > 70; }, 10.0},
      // The seal's strongest red keeps its strength: the ink colours come
      // from the strokes' clear pixels, not their faint edges (ΔE 5.7 here;
      // 7.9 with the edges averaged in).
      {"seal's strongest red", kSeal, [](int r, int g, int b) { return r - std::max(g, b) > 120; },
       6.8},
      {"handwriting", kHandwriting, [](int r, int g, int b) { return b - std::max(r, g) > 50; },
       10.0},
      {"print", kPrint,
       [](int r, int g, int b) {
         return std::max({r, g, b}) < 90 && std::max({r, g, b}) - std::min({r, g, b}) < 30;
       },
       4.0},
  };
  for (const Ink& ink : inks) {
    Lab inSource, inRender;
    ASSERT_TRUE(InkColours(source.get(), render.get(), ink.box, ink.pick, inSource, inRender))
        << ink.name;
    EXPECT_LE(DeltaE76(inSource, inRender), ink.largestDeltaE) << ink.name;
  }
}

// The background image against the source reduced to its size, over the
// paper (blocks that hold no ink nor its edge): at least 30 dB.
TEST_F(MixedRaster, BackgroundKeepsThePaper) {
  for (const char* page : {"letter-en-colour-300.jpg", "form-grey-200.jpg"}) {
    SCOPED_TRACE(page);
    ImageLog log;
    const std::string pdf = Convert(page, true, log);
    const std::string prefix = dir_.File("bg");
    ASSERT_EQ(RunTool({"pdfimages", "-f", "1", "-l", "1", "-png", pdf, prefix}).status, 0);
    PixPtr background = ReadRgb(prefix + "-000.png");
    PixPtr source = LoadPage(kPages + page);
    ASSERT_TRUE(background && source);
    const int reduction = static_cast<int>(
        std::lround(double(pixGetWidth(source.get())) / pixGetWidth(background.get())));
    ASSERT_GE(reduction, 2);
    const MixedRasterLayers layers = SeparateLayers(source.get(), PageDpi(page));
    ASSERT_TRUE(layers.mask);
    PixPtr grown(pixDilateBrick(nullptr, layers.mask.get(), 5, 5));
    double squares = 0, n = 0;
    const int w = std::min(pixGetWidth(source.get()) / reduction, pixGetWidth(background.get()));
    const int h = std::min(pixGetHeight(source.get()) / reduction, pixGetHeight(background.get()));
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        // The source's block of this background pixel, averaged; skipped
        // when it holds ink or its edge.
        bool ink = false;
        double sum[3] = {0, 0, 0};
        for (int dy = 0; dy < reduction; ++dy) {
          for (int dx = 0; dx < reduction; ++dx) {
            l_uint32 bit = 0;
            pixGetPixel(grown.get(), x * reduction + dx, y * reduction + dy, &bit);
            ink = ink || bit != 0;
            int r, g, b;
            Rgb(source.get(), x * reduction + dx, y * reduction + dy, r, g, b);
            sum[0] += r, sum[1] += g, sum[2] += b;
          }
        }
        if (ink) continue;
        int got[3];
        Rgb(background.get(), x, y, got[0], got[1], got[2]);
        for (int c = 0; c < 3; ++c) {
          const double d = sum[c] / (reduction * reduction) - got[c];
          squares += d * d;
        }
        n += 3;
      }
    }
    ASSERT_GT(n, 0);
    const double psnr = 10 * std::log10(255.0 * 255.0 / std::max(squares / n, 1e-9));
    EXPECT_GE(psnr, 30.0);
  }
}

// In a two-layer run the words lie over the layered page as over any other;
// they come from the document beside the source (recognition would read the
// original page, not the layers).
TEST_F(MixedRaster, TextLayerLiesOverTheLayeredPage) {
  PIXDOC_REQUIRE_TOOLS("pdftotext");
  const std::string source = dir_.File("letter.jpg");
  fs::copy_file(kPages + "letter-en-colour-200.jpg", source);
  testing::WriteFile(
      dir_.File("letter.xml"),
      R"(<?xml version="1.0" encoding="utf-8"?><Data><Area Left="0" Top="0" Width="1653" )"
      R"(Height="2339" Text="Thompson"><Word LineId="0" RegionId="1" Left="270" Top="230" )"
      R"(Right="480" Bottom="270" Text="Thompson"/></Area></Data>)");
  ConversionSettings settings;
  settings.TwoLayer = true;
  settings.OcrLanguage = 2;
  ImageLog log;
  const std::string pdf = Convert(source, true, log, settings);
  EXPECT_EQ(RunTool({"qpdf", "--check", pdf}).status, 0);
  ASSERT_EQ(log.size(), 7u);
  EXPECT_TRUE(log[1].ends_with(" 分层:是")) << log[1];
  EXPECT_NE(RunTool({"pdftotext", pdf, "-"}).out.find("Thompson"), std::string::npos);
}

// poppler draws the layered page as mupdf does.
TEST_F(MixedRaster, PopplerAndMupdfAgree) {
  PIXDOC_REQUIRE_TOOLS("pdftoppm");
  for (const char* page : {"letter-en-colour-300.jpg", "form-colour-200.jpg"}) {
    SCOPED_TRACE(page);
    ImageLog log;
    const std::string pdf = Convert(page, true, log);
    PixPtr mupdf = Mupdf(pdf, 100);
    ASSERT_EQ(RunTool({"pdftoppm", "-r", "100", "-png", "-singlefile", pdf, dir_.File("poppler")})
                  .status,
              0);
    PixPtr poppler = ReadRgb(dir_.File("poppler.png"));
    ASSERT_TRUE(mupdf && poppler);
    ASSERT_EQ(pixGetWidth(mupdf.get()), pixGetWidth(poppler.get()));
    ASSERT_EQ(pixGetHeight(mupdf.get()), pixGetHeight(poppler.get()));
    double total = 0;
    const int w = pixGetWidth(mupdf.get()), h = pixGetHeight(mupdf.get());
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        int r, g, b, r2, g2, b2;
        Rgb(mupdf.get(), x, y, r, g, b);
        Rgb(poppler.get(), x, y, r2, g2, b2);
        total += std::abs(r - r2) + std::abs(g - g2) + std::abs(b - b2);
      }
    }
    // Anti-aliasing and resampling differ a little at every edge; a missing
    // layer or a mask drawn inverted differs by a hundred levels over whole areas.
    EXPECT_LE(total / (3.0 * w * h), 4.0);
  }
}

}  // namespace
}  // namespace pixdoc
