// Values a PDF cannot hold are refused with a message and leave no file;
// values at the edge of what it can hold give a file that qpdf accepts.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "helpers/pdflib/pdflib.h"
#include "tests/pdf/pdf_test_support.h"

namespace pdftest {
namespace {

struct Limit {
  const char* what;
  // Called in an open document: begin_page with the page size, then `call`
  // (which may load `image`), then the page and the document are ended.
  double width, height;
  std::function<int(PDF*, const std::string& image)> call;
  const char* refusal;  // part of the message; null when the file is written
};

int Fit(PDF* p, const std::string& image, double x, double y, const char* options) {
  const int handle = PDF_load_image(p, "JPEG", image.c_str(), 0, nullptr);
  if (handle == -1) return -1;
  const int result = PDF_fit_image(p, handle, x, y, options);
  PDF_close_image(p, handle);
  return result;
}

TEST(PdflibLimits, ValuesBeyondThePdfFormatAreRefused) {
  const Limit cases[] = {
      {"image at 1e300", 595, 842,
       [](PDF* p, const std::string& i) { return Fit(p, i, 1e300, 1e300, "dpi=96"); },
       "beyond what a PDF file can hold"},
      {"image at -1e300", 595, 842,
       [](PDF* p, const std::string& i) { return Fit(p, i, -1e300, 0, "dpi=96"); },
       "beyond what a PDF file can hold"},
      {"image reaching past the largest number", 595, 842,
       [](PDF* p, const std::string& i) { return Fit(p, i, 2147483640, 0, "dpi=96"); },
       "cannot hold"},
      {"image at a resolution that makes it vanish", 595, 842,
       [](PDF* p, const std::string& i) { return Fit(p, i, 0, 0, "dpi=1e12"); },
       "cannot hold"},
      {"text at 1e300", 595, 842,
       [](PDF* p, const std::string&) { return PDF_set_text_pos(p, 1e300, 10); },
       "beyond what a PDF file can hold"},
      {"page 0 x 0", 0, 0, [](PDF*, const std::string&) { return 0; }, "not a usable size"},
      {"page of negative height", 595, -842, [](PDF*, const std::string&) { return 0; },
       "not a usable size"},
      {"page beyond the largest", 14400001, 842, [](PDF*, const std::string&) { return 0; },
       "not a usable size"},
      {"negative image name length", 595, 842,
       [](PDF* p, const std::string& i) {
         return PDF_load_image(p, "JPEG", i.c_str(), -1, nullptr);
       },
       "negative"},
      {"zero byte inside the given length", 595, 842,
       [](PDF* p, const std::string& i) {
         const std::string name = i + std::string(1, '\0') + "x";
         return PDF_load_image(p, "JPEG", name.c_str(), static_cast<int>(name.size()), nullptr);
       },
       "zero byte"},
      // The edges that are still written.
      {"page 1 x 1 (written as the smallest)", 1, 1, [](PDF*, const std::string&) { return 0; },
       nullptr},
      {"image far off the page", 595, 842,
       [](PDF* p, const std::string& i) { return Fit(p, i, 2e9, -2e9, "dpi=96"); }, nullptr},
      {"long thin page in a larger unit", 14400000, 3, [](PDF*, const std::string&) { return 0; },
       nullptr},
      {"image smaller than the smallest page", 595, 842,
       [](PDF* p, const std::string& i) { return Fit(p, i, 0, 0, "adjustpage dpi=9600"); },
       nullptr},
  };
  ScratchFolder dir;
  const std::string image = dir.File("good.jpg");
  WriteJpeg(image, RgbPattern(64, 48), false, 96);
  const std::string out = dir.File("out.pdf");
  for (const Limit& c : cases) {
    std::filesystem::remove(out);
    PDF* p = PDF_new();
    PDF_set_parameter(p, "errorpolicy", "return");
    ASSERT_NE(PDF_begin_document(p, out.c_str(), 0, nullptr), -1) << PDF_get_errmsg(p);
    const int page = PDF_begin_page_ext(p, c.width, c.height, nullptr);
    const int result = page == -1 ? -1 : c.call(p, image);
    const std::string message = PDF_get_errmsg(p);
    PDF_end_page_ext(p, nullptr);
    const int end = PDF_end_document(p, nullptr);
    PDF_delete(p);
    if (c.refusal != nullptr) {
      EXPECT_EQ(result, -1) << c.what;
      EXPECT_NE(message.find(c.refusal), std::string::npos) << c.what << ": " << message;
      EXPECT_EQ(end, -1) << c.what;
      EXPECT_FALSE(std::filesystem::exists(out)) << c.what;
      continue;
    }
    EXPECT_NE(result, -1) << c.what << ": " << message;
    ASSERT_EQ(end, 0) << c.what;
    if (HaveTool("qpdf")) {
      const ToolResult check = RunTool({"qpdf", "--check", out});
      EXPECT_EQ(check.status, 0) << c.what << ": " << check.out;
    }
  }
}

TEST(PdflibLimits, NegativeDocumentNameLengthIsRefused) {
  ScratchFolder dir;
  const std::string out = dir.File("out.pdf");
  PDF* p = PDF_new();
  EXPECT_EQ(PDF_begin_document(p, out.c_str(), -3, nullptr), -1);
  EXPECT_NE(std::string(PDF_get_errmsg(p)).find("Length -3 of the file name is negative"),
            std::string::npos)
      << PDF_get_errmsg(p);
  PDF_delete(p);
  EXPECT_TRUE(std::filesystem::is_empty(dir.File("")));
}

// A page smaller than a reader accepts still shows the image at its own
// size: the page grows to the smallest size, the image stays as it is.
TEST(PdflibLimits, TinyImageGetsTheSmallestPage) {
  if (!HaveTool("qpdf")) GTEST_SKIP() << "qpdf is not installed";
  ScratchFolder dir;
  WriteJpeg(dir.File("line.jpg"), RgbPattern(300, 1), false, 300);
  PDF* p = PDF_new();
  PDF_set_parameter(p, "errorpolicy", "return");
  PDF_set_parameter(p, "deterministic", "true");
  ASSERT_NE(PDF_begin_document(p, dir.File("out.pdf").c_str(), 0, nullptr), -1);
  PDF_begin_page_ext(p, 595, 842, nullptr);
  const int image = PDF_load_image(p, "JPEG", dir.File("line.jpg").c_str(), 0, nullptr);
  ASSERT_EQ(PDF_fit_image(p, image, 0, 0, "adjustpage dpi=300 fitmethod=meet"), 0)
      << PDF_get_errmsg(p);
  PDF_close_image(p, image);
  PDF_end_page_ext(p, nullptr);
  ASSERT_EQ(PDF_end_document(p, nullptr), 0) << PDF_get_errmsg(p);
  PDF_delete(p);
  EXPECT_EQ(RunTool({"qpdf", "--check", dir.File("out.pdf")}).status, 0);
  if (!HaveTool("pdfinfo")) GTEST_SKIP() << "pdfinfo is not installed";
  const ToolResult info = RunTool({"pdfinfo", dir.File("out.pdf")});
  ASSERT_EQ(info.status, 0) << info.out;
  EXPECT_NE(info.out.find(" 72 x 3 pts"), std::string::npos) << info.out;
}

// A page side below the smallest a reader accepts is written at that size,
// also the short side of a page long enough to need a larger unit.
TEST(PdflibLimits, SmallPageSidesGrowToTheSmallest) {
  if (!HaveTool("pdfinfo")) GTEST_SKIP() << "pdfinfo is not installed";
  struct Case {
    double width, height;
    const char* shown;  // pdfinfo's page size, in the page's own unit
  };
  const Case cases[] = {
      {1, 1, " 3 x 3 pts"}, {2.9, 842, " 3 x 842 pts"}, {14400000, 3, " 14400 x 3 pts"}};
  ScratchFolder dir;
  for (const Case& c : cases) {
    PDF* p = PDF_new();
    PDF_set_parameter(p, "errorpolicy", "return");
    ASSERT_NE(PDF_begin_document(p, dir.File("out.pdf").c_str(), 0, nullptr), -1);
    ASSERT_EQ(PDF_begin_page_ext(p, c.width, c.height, nullptr), 0) << PDF_get_errmsg(p);
    PDF_end_page_ext(p, nullptr);
    ASSERT_EQ(PDF_end_document(p, nullptr), 0) << PDF_get_errmsg(p);
    PDF_delete(p);
    const ToolResult info = RunTool({"pdfinfo", dir.File("out.pdf")});
    ASSERT_EQ(info.status, 0) << info.out;
    EXPECT_NE(info.out.find(c.shown), std::string::npos) << c.shown << "\n" << info.out;
  }
}
}  // namespace
}  // namespace pdftest
