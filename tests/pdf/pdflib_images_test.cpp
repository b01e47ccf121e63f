// One document with a page of every image kind pixdoc hands to the PDF
// library, judged by programs no one here wrote: qpdf for structure,
// pdfimages for encodings and passed-through bytes, mutool and pdftoppm for
// the pixels.
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <tiffio.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <sstream>

#include "helpers/pdflib/pdflib.h"
#include "tests/pdf/pdf_test_support.h"

namespace pdftest {
namespace {

enum class Check { kExact, kNear, kCmykInks };

struct PageCase {
  std::string name;
  std::string type;       // PDF_load_image type
  std::string file;       // fixture file name
  Raster expected;        // RGB
  Check check = Check::kExact;
  bool poppler = true;    // poppler misreads MMR-coded JBIG2
  std::string encoding;   // pdfimages -list "enc"
  int dpi = 0;            // the file's own resolution, 0 when it has none
  bool passthrough = false;  // pdfimages -all gives back the file
};

Raster ToRgb(const Raster& r) {
  if (r.channels == 3) return r;
  Raster out{r.width, r.height, 3, {}};
  out.data.resize(size_t(r.width) * r.height * 3);
  for (size_t i = 0; i < size_t(r.width) * r.height; ++i) {
    for (int c = 0; c < 3; ++c) out.data[i * 3 + size_t(c)] = r.data[i];
  }
  return out;
}

Raster DecodeJpeg(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  jpeg_decompress_struct d{};
  jpeg_error_mgr err{};
  d.err = jpeg_std_error(&err);
  jpeg_create_decompress(&d);
  jpeg_stdio_src(&d, f);
  jpeg_read_header(&d, TRUE);
  d.out_color_space = d.num_components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_start_decompress(&d);
  Raster r{int(d.output_width), int(d.output_height), int(d.output_components), {}};
  r.data.resize(size_t(r.width) * r.height * r.channels);
  while (d.output_scanline < d.output_height) {
    JSAMPROW row = &r.data[size_t(d.output_scanline) * r.width * r.channels];
    jpeg_read_scanlines(&d, &row, 1);
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  std::fclose(f);
  return ToRgb(r);
}

uint32_t Be32At(const std::string& s, size_t at) {
  return (uint32_t(uint8_t(s[at])) << 24) | (uint32_t(uint8_t(s[at + 1])) << 16) |
         (uint32_t(uint8_t(s[at + 2])) << 8) | uint8_t(s[at + 3]);
}

std::string Be32Bytes(uint32_t v) {
  return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

// Adds a capture resolution box (res/resc) to the header box of a JP2
// file, as scanners write it; OpenJPEG's own tool writes none.
std::string WithJp2Resolution(const std::string& jp2, int dpi) {
  std::string out = jp2.substr(0, 12);
  for (size_t at = 12; at + 8 <= jp2.size();) {
    const uint32_t length = Be32At(jp2, at);
    const std::string type = jp2.substr(at + 4, 4);
    std::string box = jp2.substr(at, length == 0 ? std::string::npos : length);
    if (type == "jp2h") {
      // Pixels per metre as N / D * 10^E: dpi / 0.0254 = dpi * 50 / 127 * 10^2.
      const uint16_t n = static_cast<uint16_t>(dpi * 50), d = 127;
      std::string resc = Be32Bytes(18) + "resc";
      for (uint16_t v : {n, d, n, d}) resc += {char(v >> 8), char(v & 0xFF)};
      resc += {char(2), char(2)};  // 10^2
      std::string res = Be32Bytes(uint32_t(8 + resc.size())) + "res " + resc;
      box += res;
      box.replace(0, 4, Be32Bytes(uint32_t(box.size())));
    }
    out += box;
    if (length == 0) break;
    at += length;
  }
  return out;
}

// The colour map of the palette fixture: a red ramp, green falling, blue
// stepping by 7; Palette() gives the colours it turns grey levels into.
std::vector<uint16_t> PaletteMap() {
  std::vector<uint16_t> map(256 * 3);
  for (int i = 0; i < 256; ++i) {
    map[size_t(i)] = static_cast<uint16_t>(i * 257);
    map[256 + size_t(i)] = static_cast<uint16_t>((255 - i) * 257);
    map[512 + size_t(i)] = static_cast<uint16_t>(((i * 7) % 256) * 257);
  }
  return map;
}

Raster Palette(const Raster& grey) {
  Raster out{grey.width, grey.height, 3, {}};
  for (uint8_t v : grey.data) {
    out.data.push_back(v);
    out.data.push_back(static_cast<uint8_t>(255 - v));
    out.data.push_back(static_cast<uint8_t>((v * 7) % 256));
  }
  return out;
}

// Poppler places images a fraction of a pixel off the grid and blends the
// edge rows; a pixel counts as wrong only when no expected pixel next to it
// is close, so shapes and colours are still judged exactly.
bool NearSomeNeighbour(const Raster& got, const Raster& want, int x, int y, int c) {
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      const int nx = x + dx, ny = y + dy;
      if (nx < 0 || ny < 0 || nx >= want.width || ny >= want.height) continue;
      if (std::abs(int(got.At(x, y, c)) - int(want.At(nx, ny, c))) <= 1) return true;
    }
  }
  // A blend of two neighbours lies between them.
  int low = 255, high = 0;
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      const int nx = x + dx, ny = y + dy;
      if (nx < 0 || ny < 0 || nx >= want.width || ny >= want.height) continue;
      low = std::min(low, int(want.At(nx, ny, c)));
      high = std::max(high, int(want.At(nx, ny, c)));
    }
  }
  const int v = got.At(x, y, c);
  return v >= low - 1 && v <= high + 1;
}

// Compares a render with the expected pixels; returns a description of the
// difference, empty when they agree.
std::string Compare(const Raster& got, const PageCase& page, bool blendedEdges = false) {
  const Raster& want = page.expected;
  if (got.width != want.width || got.height != want.height) {
    return "size " + std::to_string(got.width) + "x" + std::to_string(got.height) + " instead of " +
           std::to_string(want.width) + "x" + std::to_string(want.height);
  }
  if (page.check == Check::kCmykInks) {
    // Renderers convert CMYK each their own way; an inverted image would
    // turn white paper black, so paper, ink and cyan are checked.
    const int y = want.height / 2;
    auto px = [&](int stripe, int c) { return got.At(stripe * want.width / 5 + want.width / 10, y, c); };
    std::ostringstream bad;
    if (px(0, 0) < 230 || px(0, 1) < 230 || px(0, 2) < 230) bad << "paper not white; ";
    if (px(4, 0) > 80 || px(4, 1) > 80 || px(4, 2) > 80) bad << "black ink not dark; ";
    if (px(1, 0) > 100 || px(1, 2) < 150) bad << "cyan ink wrong; ";
    return bad.str();
  }
  if (blendedEdges && page.check == Check::kExact) {
    long wrong = 0;
    for (int y = 0; y < want.height; ++y) {
      for (int x = 0; x < want.width; ++x) {
        for (int c = 0; c < 3; ++c) {
          if (!NearSomeNeighbour(got, want, x, y, c)) ++wrong;
        }
      }
    }
    return wrong == 0 ? "" : std::to_string(wrong) + " samples unlike any source neighbour";
  }
  long total = 0;
  int worst = 0;
  for (size_t i = 0; i < want.data.size(); ++i) {
    const int d = std::abs(int(got.data[i]) - int(want.data[i]));
    total += d;
    worst = std::max(worst, d);
  }
  const double mean = double(total) / double(want.data.size());
  if (page.check == Check::kExact && worst > 1) {
    return "differs by up to " + std::to_string(worst) + " (mean " + std::to_string(mean) + ")";
  }
  // Poppler's blended edges lift the largest difference, not the mean.
  if (page.check == Check::kNear && (mean > 2.5 || worst > 48) && !(blendedEdges && mean < 6)) {
    return "JPEG decode differs by mean " + std::to_string(mean) + ", max " + std::to_string(worst);
  }
  return "";
}

class PdflibImages : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = std::make_unique<ScratchFolder>();
    haveOpj_ = HaveTool("opj_compress");
    const Raster grey = GreyPattern(210, 150);
    const Raster rgb = RgbPattern(240, 160);
    const Raster bilevel = BilevelPattern(333, 250);
    const Raster bilevelRgb = ToRgb(bilevel);

    WriteJpeg(dir_->File("grey.jpg"), grey, false, 150);
    WriteJpeg(dir_->File("rgb.jpg"), rgb, true, 150);
    WriteJpeg(dir_->File("cmyk.jpg"), CmykPatches(250, 60), false, 150);
    const TiffPage g4 = RasterPage(bilevel, COMPRESSION_CCITTFAX4, 200);
    WriteTiff(dir_->File("g4white.tif"), {g4});
    TiffPage g4black = g4;
    g4black.photometric = PHOTOMETRIC_MINISBLACK;
    WriteTiff(dir_->File("g4black.tif"), {g4black});
    TiffPage g4lsb = g4;
    g4lsb.lsbFirst = true;
    WriteTiff(dir_->File("g4lsb.tif"), {g4lsb});
    TiffPage g4strips = g4;
    g4strips.rowsPerStrip = 16;
    WriteTiff(dir_->File("g4strips.tif"), {g4strips});
    // Min-is-black in strips has no pass-through: libtiff decodes it and the
    // library codes it again, which must keep black black.
    TiffPage g4blackStrips = g4black;
    g4blackStrips.rowsPerStrip = 16;
    WriteTiff(dir_->File("g4blackstrips.tif"), {g4blackStrips});
    // BigTIFF is left to libtiff, whose facts then decide black and white of
    // a strip passed on as it stands.
    TiffPage g4whiteBig = g4;
    g4whiteBig.bigTiff = true;
    WriteTiff(dir_->File("g4whitebig.tif"), {g4whiteBig});
    TiffPage g4blackBig = g4black;
    g4blackBig.bigTiff = true;
    WriteTiff(dir_->File("g4blackbig.tif"), {g4blackBig});
    WriteTiff(dir_->File("g3.tif"), {RasterPage(bilevel, COMPRESSION_CCITTFAX3, 200)});
    WriteTiff(dir_->File("lzw.tif"), {RasterPage(rgb, COMPRESSION_LZW, 200)});
    TiffPage grey16 = RasterPage(grey, COMPRESSION_ADOBE_DEFLATE, 200);
    grey16.bitsPerSample = 16;
    WriteTiff(dir_->File("grey16.tif"), {grey16});
    const Raster cmyk = CmykPatches(250, 60);
    WriteTiff(dir_->File("cmyk.tif"), {RasterPage(cmyk, COMPRESSION_LZW, 200)});
    Raster rgba{rgb.width, rgb.height, 4, {}};
    for (size_t i = 0; i < size_t(rgb.width) * rgb.height; ++i) {
      rgba.data.insert(rgba.data.end(), {rgb.data[i * 3], rgb.data[i * 3 + 1], rgb.data[i * 3 + 2],
                                         static_cast<uint8_t>(i % 256)});
    }
    TiffPage rgbaPage = RasterPage(rgba, COMPRESSION_ADOBE_DEFLATE, 200);
    rgbaPage.alpha = true;
    WriteTiff(dir_->File("rgba.tif"), {rgbaPage});
    TiffPage palette = RasterPage(grey, COMPRESSION_PACKBITS, 200);
    palette.palette = true;
    palette.rowsPerStrip = 7;
    palette.colourMap = PaletteMap();
    WriteTiff(dir_->File("palette.tif"), {palette});
    WriteFile(dir_->File("seq.jb2"), Jbig2FromG4(bilevel, 300, false, true));
    WriteFile(dir_->File("rand.jb2"), Jbig2FromG4(bilevel, 300, true, false));
    WriteFile(dir_->File("open.jb2"), Jbig2FromG4(bilevel, 300, false, false, true));

    pages_ = {
        {"JPEG grey", "JPEG", "grey.jpg", DecodeJpeg(dir_->File("grey.jpg")), Check::kNear, true, "jpeg", 150, true},
        {"JPEG RGB progressive", "JPEG", "rgb.jpg", DecodeJpeg(dir_->File("rgb.jpg")), Check::kNear, true, "jpeg", 150, true},
        {"JPEG CMYK Adobe", "JPEG", "cmyk.jpg", Raster{250, 60, 3, {}}, Check::kCmykInks, true, "jpeg", 0, true},
        {"G4 min-is-white", "TIFF", "g4white.tif", bilevelRgb, Check::kExact, true, "ccitt", 200},
        {"G4 min-is-black", "TIFF", "g4black.tif", bilevelRgb, Check::kExact, true, "ccitt", 200},
        {"G4 least significant bit first", "TIFF", "g4lsb.tif", bilevelRgb, Check::kExact, true, "ccitt", 200},
        {"G4 in strips", "TIFF", "g4strips.tif", bilevelRgb, Check::kExact, true, "ccitt", 200},
        {"G4 min-is-black in strips", "TIFF", "g4blackstrips.tif", bilevelRgb, Check::kExact, true, "ccitt", 200},
        {"G4 min-is-white BigTIFF", "TIFF", "g4whitebig.tif", bilevelRgb, Check::kExact, true, "ccitt", 200},
        {"G4 min-is-black BigTIFF", "TIFF", "g4blackbig.tif", bilevelRgb, Check::kExact, true, "ccitt", 200},
        {"G3", "TIFF", "g3.tif", bilevelRgb, Check::kExact, true, "ccitt", 200},
        {"LZW RGB", "TIFF", "lzw.tif", rgb, Check::kExact, true, "image", 200},
        {"16-bit grey", "TIFF", "grey16.tif", ToRgb(grey), Check::kExact, true, "image", 200},
        {"CMYK TIFF", "TIFF", "cmyk.tif", Raster{250, 60, 3, {}}, Check::kCmykInks, true, "image", 200},
        {"RGB with alpha (colour kept)", "TIFF", "rgba.tif", rgb, Check::kExact, true, "image", 200},
        {"palette", "TIFF", "palette.tif", Palette(grey), Check::kExact, true, "image", 200},
        {"JBIG2 sequential", "JBIG2", "seq.jb2", bilevelRgb, Check::kExact, false, "jbig2", 300},
        {"JBIG2 random access", "JBIG2", "rand.jb2", bilevelRgb, Check::kExact, false, "jbig2", 300},
        {"JBIG2 region of open length", "JBIG2", "open.jb2", bilevelRgb, Check::kExact, false, "jbig2", 300},
    };
    if (haveOpj_) {
      WritePnm(dir_->File("rgb.ppm"), rgb);
      RunTool({"opj_compress", "-i", dir_->File("rgb.ppm"), "-o", dir_->File("rgb.jp2")});
      RunTool({"opj_compress", "-i", dir_->File("rgb.ppm"), "-o", dir_->File("rgb.j2k")});
      WriteFile(dir_->File("res.jp2"), WithJp2Resolution(ReadFile(dir_->File("rgb.jp2")), 150));
      pages_.push_back({"JP2", "JPEG2000", "rgb.jp2", rgb, Check::kExact, true, "jpx", 0, true});
      pages_.push_back({"JP2 with resolution", "JPEG2000", "res.jp2", rgb, Check::kExact, true, "jpx", 150, true});
      pages_.push_back({"J2K codestream", "JPEG2000", "rgb.j2k", rgb, Check::kExact, true, "jpx", 0, true});
    }
    // The document rendered 1:1 (dpi=72), and one at each file's resolution.
    pdf_ = dir_->File("all.pdf");
    ownDpiPdf_ = dir_->File("own.pdf");
    error_ = MakeDocument(pdf_, "adjustpage dpi=72 fitmethod=meet");
    if (error_.empty()) error_ = MakeDocument(ownDpiPdf_, "adjustpage fitmethod=meet");
  }

  static std::string MakeDocument(const std::string& path, const char* fit) {
    PDF* p = PDF_new();
    PDF_set_parameter(p, "errorpolicy", "return");
    std::string error;
    if (PDF_begin_document(p, path.c_str(), 0, nullptr) == -1) error = PDF_get_errmsg(p);
    for (const PageCase& page : pages_) {
      if (!error.empty()) break;
      PDF_begin_page_ext(p, 595, 842, nullptr);
      const std::string file = "\xEF\xBB\xBF" + dir_->File(page.file);
      const int image = PDF_load_image(p, page.type.c_str(), file.c_str(), 0, nullptr);
      if (image == -1) error = page.name + ": " + PDF_get_errmsg(p);
      else if (PDF_fit_image(p, image, 0, 0, fit) == -1) error = PDF_get_errmsg(p);
      PDF_close_image(p, image);
      PDF_end_page_ext(p, nullptr);
    }
    if (PDF_end_document(p, nullptr) == -1 && error.empty()) error = PDF_get_errmsg(p);
    PDF_delete(p);
    return error;
  }

  static void TearDownTestSuite() { dir_.reset(); }

  // pdfimages -list rows: page -> columns.
  static std::map<int, std::vector<std::string>> ImageList(const std::string& pdf) {
    std::map<int, std::vector<std::string>> rows;
    std::istringstream lines(RunTool({"pdfimages", "-list", pdf}).out);
    std::string line;
    while (std::getline(lines, line)) {
      std::istringstream words(line);
      std::vector<std::string> cols;
      std::string w;
      while (words >> w) cols.push_back(w);
      if (cols.size() >= 14 && std::isdigit(static_cast<unsigned char>(cols[0][0]))) {
        rows[std::stoi(cols[0])] = cols;
      }
    }
    return rows;
  }

  static std::unique_ptr<ScratchFolder> dir_;
  static std::vector<PageCase> pages_;
  static std::string pdf_, ownDpiPdf_, error_;
  static bool haveOpj_;
};

std::unique_ptr<ScratchFolder> PdflibImages::dir_;
std::vector<PageCase> PdflibImages::pages_;
std::string PdflibImages::pdf_, PdflibImages::ownDpiPdf_, PdflibImages::error_;
bool PdflibImages::haveOpj_ = false;

TEST_F(PdflibImages, DocumentIsWrittenAndPassesQpdf) {
  ASSERT_EQ(error_, "");
  if (!haveOpj_) std::cout << "note: opj_compress missing, JPEG 2000 pages left out\n";
  PIXDOC_REQUIRE_TOOLS("qpdf");
  for (const std::string& pdf : {pdf_, ownDpiPdf_}) {
    const ToolResult check = RunTool({"qpdf", "--check", pdf});
    EXPECT_EQ(check.status, 0) << check.out;
    EXPECT_NE(check.out.find("No syntax or stream encoding errors"), std::string::npos) << check.out;
  }
}

TEST_F(PdflibImages, EncodingsSizesAndResolutionsAsLoaded) {
  ASSERT_EQ(error_, "");
  PIXDOC_REQUIRE_TOOLS("pdfimages");
  const auto rows = ImageList(pdf_);
  const auto own = ImageList(ownDpiPdf_);
  ASSERT_EQ(rows.size(), pages_.size());
  for (size_t i = 0; i < pages_.size(); ++i) {
    const PageCase& page = pages_[i];
    const auto& cols = rows.at(int(i) + 1);
    EXPECT_EQ(cols[3], std::to_string(page.expected.width)) << page.name;
    EXPECT_EQ(cols[4], std::to_string(page.expected.height)) << page.name;
    EXPECT_EQ(cols[8], page.encoding) << page.name;
    EXPECT_EQ(cols[12], "72") << page.name;
    const std::string ownDpi = std::to_string(page.dpi > 0 ? page.dpi : 72);
    EXPECT_EQ(own.at(int(i) + 1)[12], ownDpi) << page.name << " x-ppi at its own resolution";
    EXPECT_EQ(own.at(int(i) + 1)[13], ownDpi) << page.name << " y-ppi at its own resolution";
  }
}

TEST_F(PdflibImages, MupdfRendersTheSourcePixels) {
  ASSERT_EQ(error_, "");
  PIXDOC_REQUIRE_TOOLS("mutool");
  for (size_t i = 0; i < pages_.size(); ++i) {
    const Raster got = RenderMupdf(pdf_, int(i) + 1, 72);
    EXPECT_EQ(Compare(got, pages_[i]), "") << pages_[i].name;
  }
}

TEST_F(PdflibImages, PopplerRendersTheSourcePixels) {
  ASSERT_EQ(error_, "");
  PIXDOC_REQUIRE_TOOLS("pdftoppm");
  for (size_t i = 0; i < pages_.size(); ++i) {
    if (!pages_[i].poppler) continue;
    const Raster got = RenderPoppler(pdf_, int(i) + 1, 72);
    EXPECT_EQ(Compare(got, pages_[i], true), "") << pages_[i].name;
  }
}

TEST_F(PdflibImages, JpegAndJpeg2000AreExtractedByteForByte) {
  ASSERT_EQ(error_, "");
  PIXDOC_REQUIRE_TOOLS("pdfimages");
  const std::string prefix = dir_->File("x");
  ASSERT_EQ(RunTool({"pdfimages", "-all", pdf_, prefix}).status, 0);
  for (size_t i = 0; i < pages_.size(); ++i) {
    if (!pages_[i].passthrough) continue;
    char number[32];
    std::snprintf(number, sizeof number, "-%03zu", i);
    const std::string extension = pages_[i].encoding == "jpeg" ? ".jpg" : ".jp2";
    const std::string extracted = ReadFile(prefix + number + extension);
    EXPECT_FALSE(extracted.empty()) << pages_[i].name;
    EXPECT_TRUE(extracted == ReadFile(dir_->File(pages_[i].file))) << pages_[i].name;
  }
}

TEST_F(PdflibImages, Jbig2PageCarriesGlobalsAndJbig2decAgrees) {
  ASSERT_EQ(error_, "");
  PIXDOC_REQUIRE_TOOLS("qpdf");
  // The sequential file had a page-0 segment: it must sit in JBIG2Globals.
  const std::string json = RunTool({"qpdf", "--json", "--json-key=qpdf", pdf_}).out;
  EXPECT_NE(json.find("/JBIG2Globals"), std::string::npos);
  PIXDOC_REQUIRE_TOOLS("jbig2dec");
  // The fixture itself is sound JBIG2 (so the renders above judge us).
  for (const char* name : {"seq.jb2", "rand.jb2", "open.jb2"}) {
    const std::string out = dir_->File(std::string(name) + ".pbm");
    EXPECT_EQ(RunTool({"jbig2dec", "-o", out, dir_->File(name)}).status, 0) << name;
  }
}

// One JBIG2 file as the only image of a one-page PDF, at 72 dpi.
void WriteJbig2Pdf(const std::string& jb2, const std::string& pdf) {
  PDF* p = PDF_new();
  PDF_set_parameter(p, "errorpolicy", "return");
  ASSERT_NE(PDF_begin_document(p, pdf.c_str(), 0, nullptr), -1);
  PDF_begin_page_ext(p, 595, 842, nullptr);
  const int image = PDF_load_image(p, "JBIG2", jb2.c_str(), 0, nullptr);
  ASSERT_NE(image, -1) << PDF_get_errmsg(p);
  PDF_fit_image(p, image, 0, 0, "adjustpage dpi=72 fitmethod=meet");
  PDF_close_image(p, image);
  PDF_end_page_ext(p, nullptr);
  ASSERT_EQ(PDF_end_document(p, nullptr), 0) << PDF_get_errmsg(p);
  PDF_delete(p);
}

// A page of our own JBIG2 encoder in symbol mode: a text region over a
// symbol dictionary, with glyphs drawn once coded as refinements of a close
// symbol. mutool must show exactly what jbig2dec decodes from the file;
// poppler, which places images a fraction of a pixel off the grid, must draw
// it exactly as it draws a lossless generic region of jbig2dec's page.
TEST(PdflibOwnJbig2, SymbolModePageRendersAsJbig2decDecodesIt) {
  const std::string encoder = std::string(PIXDOC_BIN_DIR) + "/jbig2";
  if (access(encoder.c_str(), X_OK) != 0) GTEST_SKIP() << "jbig2 encoder not built";
  PIXDOC_REQUIRE_TOOLS("mutool", "jbig2dec", "pdftoppm");
  ScratchFolder dir;
  // Rows of repeated marks, so that the encoder finds symbols to share; the
  // last marks carry a small extra block, which no symbol may hide, so that
  // they are coded as refinements of their kind.
  Raster page{600, 200, 1, std::vector<uint8_t>(600 * 200, 255)};
  for (int mark = 0; mark < 40; ++mark) {
    const int left = 20 + (mark % 20) * 28, top = 30 + (mark / 20) * 80;
    for (int y = 0; y < 30; ++y) {
      for (int x = 0; x < 18; ++x) {
        const bool stroke = x < 4 || y < 4 || (mark % 3 == 0 && y > 13 && y < 17) ||
                            (mark % 3 == 1 && x > 13);
        const bool extra = mark >= 36 && x >= 6 && x < 8 && y >= 8 && y < 8 + mark % 4 + 2;
        if (stroke || extra) page.data[size_t(top + y) * 600 + size_t(left + x)] = 0;
      }
    }
  }
  WritePnm(dir.File("page.pgm"), page);
  const ToolResult encoded = RunTool({encoder, "-s", "-v", dir.File("page.pgm")});
  ASSERT_EQ(encoded.status, 0);
  EXPECT_EQ(encoded.err.find(" 0 of them refined"), std::string::npos) << encoded.err;
  WriteFile(dir.File("page.jb2"), encoded.out);
  ASSERT_EQ(RunTool({"jbig2dec", "-o", dir.File("truth.pbm"), dir.File("page.jb2")}).status, 0);
  const Raster truth = ReadPnm(dir.File("truth.pbm"));
  ASSERT_EQ(truth.width, 600);
  EXPECT_EQ(truth.data, page.data) << "refinement draws every mark exactly";
  const ToolResult generic = RunTool({encoder, dir.File("truth.pbm")});
  ASSERT_EQ(generic.status, 0);
  WriteFile(dir.File("generic.jb2"), generic.out);

  WriteJbig2Pdf(dir.File("page.jb2"), dir.File("page.pdf"));
  WriteJbig2Pdf(dir.File("generic.jb2"), dir.File("generic.pdf"));
  const Raster got = RenderMupdf(dir.File("page.pdf"), 1, 72);
  PageCase expected{"own JBIG2", "JBIG2", "page.jb2", ToRgb(truth), Check::kExact};
  EXPECT_EQ(Compare(got, expected), "");
  const Raster poppler = RenderPoppler(dir.File("page.pdf"), 1, 72);
  const Raster poppler_generic = RenderPoppler(dir.File("generic.pdf"), 1, 72);
  EXPECT_EQ(poppler.width, truth.width);
  EXPECT_TRUE(poppler.data == poppler_generic.data) << "poppler decodes the symbol page otherwise";
}

// A standard-mode fax image (204 x 98 dpi) covers the sheet it was scanned
// from, 2 x 2 inches, whether it is placed at its own resolutions, at one
// value (the horizontal resolution) or at both, and whether its Group 4 data
// is passed through or coded again (min-is-black in strips).
TEST(PdflibFaxPage, KeepsTheProportionsOfItsSheet) {
  PIXDOC_REQUIRE_TOOLS("pdfinfo", "mutool", "qpdf");
  ScratchFolder dir;
  const Raster bilevel = BilevelPattern(408, 196);
  TiffPage passed = RasterPage(bilevel, COMPRESSION_CCITTFAX4, 204);
  passed.yResolution = 98;
  TiffPage recoded = passed;
  recoded.photometric = PHOTOMETRIC_MINISBLACK;
  recoded.rowsPerStrip = 16;
  WriteTiff(dir.File("passed.tif"), {passed});
  WriteTiff(dir.File("recoded.tif"), {recoded});
  for (const char* file : {"passed.tif", "recoded.tif"}) {
    for (const char* fit : {"adjustpage fitmethod=meet", "adjustpage dpi=204 fitmethod=meet",
                            "adjustpage dpi={204 98} fitmethod=meet"}) {
      SCOPED_TRACE(std::string(file) + ", " + fit);
      const std::string pdf = dir.File("fax.pdf");
      PDF* p = PDF_new();
      PDF_set_parameter(p, "errorpolicy", "return");
      ASSERT_NE(PDF_begin_document(p, pdf.c_str(), 0, nullptr), -1);
      PDF_begin_page_ext(p, 595, 842, nullptr);
      const int image = PDF_load_image(p, "TIFF", dir.File(file).c_str(), 0, nullptr);
      ASSERT_NE(image, -1) << PDF_get_errmsg(p);
      EXPECT_EQ(PDF_fit_image(p, image, 0, 0, fit), 0) << PDF_get_errmsg(p);
      PDF_close_image(p, image);
      PDF_end_page_ext(p, nullptr);
      ASSERT_EQ(PDF_end_document(p, nullptr), 0) << PDF_get_errmsg(p);
      PDF_delete(p);
      EXPECT_EQ(RunTool({"qpdf", "--check", pdf}).status, 0);
      EXPECT_NE(RunTool({"pdfinfo", pdf}).out.find("Page size:       144 x 144 pts"),
                std::string::npos)
          << RunTool({"pdfinfo", pdf}).out;
      // Drawn at the image's own pixel size, the page is the image.
      const std::string pnm = dir.File("fax.pnm");
      RunTool({"mutool", "draw", "-q", "-w", "408", "-h", "196", "-f", "-c", "rgb", "-o", pnm, pdf,
               "1"});
      PageCase page{"fax", "TIFF", file, ToRgb(bilevel), Check::kExact};
      EXPECT_EQ(Compare(ReadPnm(pnm), page), "");
    }
  }
}

// A page beyond the 14400-unit limit of readers keeps its size through a
// user unit, and the image still fills it.
TEST(PdflibLargePage, KeepsItsSizeThroughAUserUnit) {
  PIXDOC_REQUIRE_TOOLS("mutool", "qpdf");
  ScratchFolder dir;
  const Raster strip = BilevelPattern(15000, 40);
  WriteTiff(dir.File("wide.tif"), {RasterPage(strip, COMPRESSION_CCITTFAX4, 72)});
  PDF* p = PDF_new();
  PDF_set_parameter(p, "errorpolicy", "return");
  ASSERT_NE(PDF_begin_document(p, dir.File("wide.pdf").c_str(), 0, nullptr), -1);
  PDF_begin_page_ext(p, 595, 842, nullptr);
  const int image = PDF_load_image(p, "TIFF", dir.File("wide.tif").c_str(), 0, nullptr);
  ASSERT_NE(image, -1) << PDF_get_errmsg(p);
  EXPECT_EQ(PDF_fit_image(p, image, 0, 0, "adjustpage dpi=72 fitmethod=meet"), 0);
  PDF_close_image(p, image);
  PDF_end_page_ext(p, nullptr);
  ASSERT_EQ(PDF_end_document(p, nullptr), 0) << PDF_get_errmsg(p);
  PDF_delete(p);
  EXPECT_EQ(RunTool({"qpdf", "--check", dir.File("wide.pdf")}).status, 0);
  const Raster got = RenderMupdf(dir.File("wide.pdf"), 1, 72);
  PageCase page{"wide", "TIFF", "wide.tif", ToRgb(strip), Check::kExact};
  EXPECT_EQ(Compare(got, page), "");
}

}  // namespace
}  // namespace pdftest
