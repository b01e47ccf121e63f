// PDF/A documents of the PDF library, judged by the independent checker
// (pdfa_check.py, reading the file through qpdf) and by qpdf --check: every
// image route and the text layer at every level, the broken-file table the
// checker must reject rule by rule, and what the library refuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "helpers/pdflib/pdflib.h"
#include "tests/pdf/pdf_test_support.h"
#include "tests/imaging/fixture_images.h"

namespace pdftest {
namespace {

// Both scripts run under kPython rather than whatever PATH finds; the checker takes a file and
// "--expect" with a level name, and the tests judge it only by its exit status and output.
const std::string kChecker = std::string(PIXDOC_SOURCE_DIR) + "/tests/pdfa/pdfa_check.py";
const std::string kBrokenTable = std::string(PIXDOC_SOURCE_DIR) + "/tests/pdfa/pdfa_broken_files.py";
// The Python that carries pikepdf is Debian's, whatever else PATH offers.
const char kPython[] = "/usr/bin/python3";

// Pairs the option list the library takes with the level name the checker is told to expect, so
// each entry of kLevels is written and judged as the same level.
struct Level {
  const char* option;  // PDF_begin_document's
  const char* expect;  // the checker's
};
const Level kLevels[] = {{"pdfa=PDF/A-2u", "2u"}, {"pdfa=PDF/A-2b", "2b"}, {"pdfa=PDF/A-1b", "1b"}};

// One image file of each route the library writes.
struct Route {
  const char* name;
  const char* type;   // PDF_load_image's
  const char* file;   // below the fixture folder
  bool pdfa1 = true;  // PDF/A-1 admits it
};
// Other tests pick routes by index: 0 (JBIG2), 3 (colour JPEG, usable at PDF/A-1) and 5 (JP2,
// PDF/A-2 only), so reordering this table changes what those tests write.
const Route kRoutes[] = {
    {"jbig2 with global segments", "JBIG2", "page.jb2"},
    {"group 4 passed through", "TIFF", "g4.tif"},
    {"bilevel re-coded as group 4", "TIFF", "strips.tif"},
    {"jpeg colour", "JPEG", "colour.jpg"},
    {"jpeg grey", "JPEG", "grey.jpg"},
    {"jpeg 2000 colour", "JPEG2000", "colour.jp2", false},
    {"jpeg 2000 bare codestream", "JPEG2000", "colour.j2k", false},
};

// Words of the text layer; U+1F600 (an emoji) is in no font we embed.
const char* const kWords[] = {"档案 archive", "Кириллица", "x\xF0\x9F\x98\x80y"};

class PdfALibrary : public ::testing::Test {
 protected:
  // Writes every fixture named in kRoutes once for the suite; g4.tif and strips.tif hold the same
  // bilevel raster and differ only in 16 rows per strip.
  static void SetUpTestSuite() {
    dir_ = std::make_unique<ScratchFolder>();
    const Raster bilevel = BilevelPattern(320, 200);
    WriteFile(dir_->File("page.jb2"), Jbig2FromG4(bilevel, 300, false, true));
    WriteTiff(dir_->File("g4.tif"), {RasterPage(bilevel, 4, 300)});
    TiffPage strips = RasterPage(bilevel, 4, 300);
    strips.rowsPerStrip = 16;
    WriteTiff(dir_->File("strips.tif"), {strips});
    WriteJpeg(dir_->File("colour.jpg"), RgbPattern(240, 160), false, 150);
    WriteJpeg(dir_->File("grey.jpg"), GreyPattern(240, 160), false, 150);
    pixdoc::testing::WriteJpeg2000(dir_->File("colour.jp2"), 240, 160, 8, true);
    pixdoc::testing::WriteJpeg2000(dir_->File("colour.j2k"), 240, 160, 8, false);
  }
  static void TearDownTestSuite() { dir_.reset(); }

  // A one-page document of the image with a text layer (invisible, or red);
  // the library's error, or "" when the file was written.
  static std::string Write(const std::string& pdf, const char* level, const Route& route,
                           bool red, const char* profile = PIXDOC_SRGB_PROFILE) {
    // The parameters must be set before PDF_begin_document, because the PDF/A level there needs
    // the output intent profile already given.
    PDF* p = PDF_new();
    PDF_set_parameter(p, "errorpolicy", "return");
    PDF_set_parameter(p, "deterministic", "true");
    PDF_set_info(p, "Creator", "pixdoc-cli");
    PDF_set_info(p, "Author", "禾木科技");
    PDF_set_parameter(p, "textformat", "utf8");
    if (profile != nullptr) PDF_set_parameter(p, "iccprofile", profile);
    std::string error;
    // Keeps only the first library message, so a later call that fails because of an earlier one
    // cannot hide the reason, and reports whether this result failed so the caller can stop.
    auto failed = [&](int result) {
      if (result == -1 && error.empty()) error = PDF_get_errmsg(p);
      return result == -1;
    };
    // When the document cannot begin (unknown level, missing or unusable profile), only PDF_delete
    // follows and the first error is returned.
    if (!failed(PDF_begin_document(p, pdf.c_str(), 0, level))) {
      PDF_begin_page_ext(p, 100, 100, nullptr);
      const int image = PDF_load_image(p, route.type, dir_->File(route.file).c_str(), 0, nullptr);
      if (!failed(image)) {
        failed(PDF_fit_image(p, image, 0, 0, "adjustpage dpi=150"));
        PDF_close_image(p, image);
        // Render mode 3 neither fills nor strokes, which gives the invisible layer; mode 0 fills,
        // here in red.
        PDF_set_value(p, "textrendering", red ? 0 : 3);
        const int font = PDF_findfont(p, "宋体", "unicode", 0);
        if (!failed(font)) {
          if (red) PDF_setcolor(p, "fill", "rgb", 1, 0, 0, 0);
          double y = 60;
          // Baselines fall 60, 40, 20 on the 100-point page; every show is checked, so the emoji
          // word, which no embedded font can draw, must still be accepted for the route test's
          // empty-error assertion to hold.
          for (const char* word : kWords) {
            PDF_setfont(p, font, 10);
            PDF_set_text_pos(p, 5, y);
            failed(PDF_show(p, word));
            y -= 20;
          }
        }
      }
      // The page and document are ended even after a failure; the refusal tests then expect no
      // file to be left behind.
      PDF_end_page_ext(p, nullptr);
      failed(PDF_end_document(p, nullptr));
    }
    PDF_delete(p);
    return error;
  }

  static ToolResult Check(const std::string& pdf, const char* expect) {
    return RunTool({kPython, kChecker, pdf, "--expect", expect});
  }

  static std::unique_ptr<ScratchFolder> dir_;
};

std::unique_ptr<ScratchFolder> PdfALibrary::dir_;

// Three levels times seven routes, less the two JPEG 2000 routes at 1b, gives 19 pairs; with both
// renderings that is 38 files, route0.pdf to route37.pdf.
TEST_F(PdfALibrary, EveryRouteAndTextLayerMeetsItsLevel) {
  PIXDOC_REQUIRE_TOOLS("qpdf", "pdftotext", "mutool", "pdftoppm");
  int n = 0;
  for (const Level& level : kLevels) {
    for (const Route& route : kRoutes) {
      if (std::string(level.expect) == "1b" && !route.pdfa1) continue;
      for (const bool red : {false, true}) {
        SCOPED_TRACE(std::string(level.expect) + ", " + route.name + (red ? ", red" : ""));
        const std::string pdf = dir_->File("route" + std::to_string(n++) + ".pdf");
        ASSERT_EQ(Write(pdf, level.option, route, red), "");
        const ToolResult checked = Check(pdf, level.expect);
        EXPECT_EQ(checked.status, 0) << checked.out << checked.err;
        const ToolResult qpdf = RunTool({"qpdf", "--check", pdf});
        EXPECT_EQ(qpdf.status, 0) << qpdf.out << qpdf.err;
        EXPECT_GT(RenderMupdf(pdf, 1, 36).width, 0);
        EXPECT_GT(RenderPoppler(pdf, 1, 36).width, 0);
        // The character the font lacks keeps its text.
        const ToolResult text = RunTool({"pdftotext", pdf, "-"});
        // The word with the emoji must come back whole though no font holds that character, and
        // the mixed-script word must keep its blank.
        EXPECT_NE(text.out.find("x\xF0\x9F\x98\x80y"), std::string::npos) << text.out;
        EXPECT_NE(text.out.find("档案 archive"), std::string::npos) << text.out;
      }
    }
  }
}

// The broken-file script derives its damaged files from these two good ones, one per level family,
// in the work folder; only its exit status is asserted here.
TEST_F(PdfALibrary, TheCheckerRejectsEachBrokenFileByItsRule) {
  const std::string good2u = dir_->File("good-2u.pdf"), good1b = dir_->File("good-1b.pdf");
  ASSERT_EQ(Write(good2u, "pdfa=PDF/A-2u", kRoutes[5], true), "");
  ASSERT_EQ(Write(good1b, "pdfa=PDF/A-1b", kRoutes[3], true), "");
  const std::string work = dir_->MakeFolder("broken");
  const ToolResult table = RunTool({kPython, kBrokenTable, work, good2u, good1b});
  EXPECT_EQ(table.status, 0) << table.out << table.err;
}

// With no option list, PDF_begin_document writes an ordinary PDF; the checker must then fail with
// status 1, naming the missing metadata stream and output intent.
TEST_F(PdfALibrary, APlainDocumentClaimsNoConformance) {
  const std::string pdf = dir_->File("plain.pdf");
  ASSERT_EQ(Write(pdf, nullptr, kRoutes[0], false), "");
  const ToolResult checked = Check(pdf, "2u");
  EXPECT_EQ(checked.status, 1);
  EXPECT_NE(checked.out.find("metadata: the catalog has no /Metadata stream"), std::string::npos)
      << checked.out;
  EXPECT_NE(checked.out.find("output-intent:"), std::string::npos) << checked.out;
}

TEST_F(PdfALibrary, RefusesWhatTheLevelCannotHold) {
  const std::string pdf = dir_->File("refused.pdf");
  struct Case {
    const char* what;
    const char* level;
    const Route& route;
    const char* profile;
    const char* error;
  };
  const std::string notIcc = dir_->File("colour.jpg");
  const Case cases[] = {
      {"JPEG 2000 in PDF/A-1", "pdfa=PDF/A-1b", kRoutes[5], PIXDOC_SRGB_PROFILE,
       "cannot go into PDF/A-1, which admits no JPEG 2000"},
      {"no profile", "pdfa=PDF/A-2u", kRoutes[0], nullptr,
       "PDF/A needs an output intent profile"},
      {"a file that is no profile", "pdfa=PDF/A-2u", kRoutes[0], notIcc.c_str(),
       "cannot be an output intent: no ICC profile header"},
      {"an unknown level", "pdfa=PDF/A-3x", kRoutes[0], PIXDOC_SRGB_PROFILE,
       "Option 'pdfa' value 'PDF/A-3x' is not supported"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Write runs a second time only to print the error when the expectation fails; each call must
    // leave refused.pdf absent.
    EXPECT_NE(Write(pdf, c.level, c.route, false, c.profile).find(c.error), std::string::npos)
        << Write(pdf, c.level, c.route, false, c.profile);
    EXPECT_FALSE(std::filesystem::exists(pdf));
  }
}

// A JP2 with a second colour specification and neither marked as the one to
// use, which PDF/A-2 forbids: the library refuses it rather than write a
// file that claims a conformance it lacks.
TEST_F(PdfALibrary, RefusesJpeg2000WithoutOneColourSpecificationToUse) {
  // Finds the jp2h box: its 4-byte big-endian length sits just before the type, so header is the
  // box's start.
  std::string jp2 = ReadFile(dir_->File("colour.jp2"));
  const size_t header = jp2.find("jp2h") - 4;
  ASSERT_NE(jp2.find("jp2h"), std::string::npos);
  auto be32 = [](const std::string& s, size_t at) {
    return (uint32_t(uint8_t(s[at])) << 24) | (uint32_t(uint8_t(s[at + 1])) << 16) |
           (uint32_t(uint8_t(s[at + 2])) << 8) | uint8_t(s[at + 3]);
  };
  auto put32 = [](uint32_t v) {
    return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
  };
  const uint32_t length = be32(jp2, header);
  // A colr box of 15 bytes: 4 of length, 4 of type, one byte each for method, precedence and
  // approximation, then a 4-byte enumerated colour space.
  const std::string colr = put32(15) + "colr" + std::string("\x01\x00\x00", 3) + put32(16);
  // Rebuilds the file as the bytes before jp2h, its length grown by 15, its type and old contents
  // (length - 4 bytes), the new colr at the end of jp2h, then the rest from header + length on.
  jp2 = jp2.substr(0, header) + put32(length + 15) + jp2.substr(header + 4, length - 4) + colr +
        jp2.substr(header + length);
  WriteFile(dir_->File("two-specs.jp2"), jp2);
  const Route route{"two colour specifications", "JPEG2000", "two-specs.jp2", false};
  const std::string pdf = dir_->File("two-specs.pdf");
  EXPECT_NE(Write(pdf, "pdfa=PDF/A-2u", route, false)
                .find("2 colour specifications without exactly one marked as the first choice"),
            std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(pdf));
  // The same image goes into a document with no PDF/A level without any error.
  EXPECT_EQ(Write(pdf, nullptr, route, false), "");  // a plain PDF takes it as it is
}

// PDF 1.4 has no user unit, so a PDF/A-1 page cannot outgrow 14400 points.
TEST_F(PdfALibrary, APdfA1PageBeyondTheLargestSizeIsRefused) {
  const std::string pdf = dir_->File("huge.pdf");
  PDF* p = PDF_new();
  PDF_set_parameter(p, "iccprofile", PIXDOC_SRGB_PROFILE);
  ASSERT_EQ(PDF_begin_document(p, pdf.c_str(), 0, "pdfa=PDF/A-1b"), 1);
  // A 20000-point side exceeds the 14400 allowed; the refusal comes at PDF_end_page_ext, and after
  // it PDF_end_document also fails and no file is written.
  PDF_begin_page_ext(p, 20000, 100, nullptr);
  EXPECT_EQ(PDF_end_page_ext(p, nullptr), -1);
  EXPECT_NE(std::string(PDF_get_errmsg(p)).find("larger than the 14400 points a side that "
                                                "PDF/A-1 allows"),
            std::string::npos)
      << PDF_get_errmsg(p);
  EXPECT_EQ(PDF_end_document(p, nullptr), -1);
  PDF_delete(p);
  EXPECT_FALSE(std::filesystem::exists(pdf));
}

}  // namespace
}  // namespace pdftest
