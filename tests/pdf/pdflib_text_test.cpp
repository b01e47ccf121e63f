// The text layer: words in every script pixdoc recognises must come back
// exactly from pdftotext and mutool, and red text must be legible in both
// renderers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <sstream>

#include "helpers/pdflib/pdflib.h"
#include "tests/pdf/pdf_test_support.h"

namespace pdftest {
namespace {

struct Word {
  const char* font;
  const char* text;
};

// One word per line, far enough apart that every tool keeps them apart.
const Word kWords[] = {
    {"宋体", "中文简体识别"},   {"SimSun", "繁體中文辨識"}, {"宋体", "日本語のテキスト"},
    {"Batang", "한국어텍스트"}, {"宋体", "Latin"},          {"宋体", "Кириллица"},
};
constexpr double kTop = 780, kStep = 70, kSize = 36, kLeft = 40;

using pixdoc::testing::NonEmptyLines;

std::vector<std::string> Expected() {
  std::vector<std::string> words;
  for (const Word& w : kWords) words.push_back(w.text);
  return words;
}

class PdflibText : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = std::make_unique<ScratchFolder>();
    pdf_ = dir_->File("text.pdf");
    PDF* p = PDF_new();
    PDF_set_parameter(p, "errorpolicy", "return");
    PDF_set_parameter(p, "textformat", "utf8");
    PDF_begin_document(p, pdf_.c_str(), 0, nullptr);
    for (const bool red : {false, true}) {
      PDF_begin_page_ext(p, 595, 842, nullptr);
      if (!red) PDF_set_value(p, "textrendering", 3);
      double y = kTop;
      for (const Word& w : kWords) {
        const std::string font = std::string("\xEF\xBB\xBF") + w.font;
        const int handle = PDF_findfont(p, font.c_str(), "unicode", 0);
        if (handle == -1) {
          error_ = PDF_get_errmsg(p);
          break;
        }
        if (red) PDF_setcolor(p, "fill", "rgb", 1.0, 0.0, 0.0, 0.0);
        PDF_setfont(p, handle, kSize);
        PDF_set_text_pos(p, kLeft, y);
        PDF_show(p, (std::string("\xEF\xBB\xBF") + w.text).c_str());
        y -= kStep;
      }
      PDF_end_page_ext(p, nullptr);
    }
    if (PDF_end_document(p, nullptr) == -1 && error_.empty()) error_ = PDF_get_errmsg(p);
    PDF_delete(p);
  }
  static void TearDownTestSuite() { dir_.reset(); }

  static std::unique_ptr<ScratchFolder> dir_;
  static std::string pdf_, error_;
};

std::unique_ptr<ScratchFolder> PdflibText::dir_;
std::string PdflibText::pdf_, PdflibText::error_;

TEST_F(PdflibText, PdftotextGivesEveryWordBack) {
  ASSERT_EQ(error_, "");
  PIXDOC_REQUIRE_TOOLS("pdftotext");
  for (const char* page : {"1", "2"}) {
    const ToolResult r = RunTool({"pdftotext", "-f", page, "-l", page, pdf_, "-"});
    EXPECT_EQ(NonEmptyLines(r.out), Expected()) << "page " << page;
  }
}

TEST_F(PdflibText, MutoolGivesEveryWordBack) {
  ASSERT_EQ(error_, "");
  PIXDOC_REQUIRE_TOOLS("mutool");
  for (const char* page : {"1", "2"}) {
    const ToolResult r = RunTool({"mutool", "draw", "-q", "-F", "txt", "-o", "-", pdf_, page});
    EXPECT_EQ(NonEmptyLines(r.out), Expected()) << "page " << page;
  }
}

TEST_F(PdflibText, WindowsFontNamesFindSongAndBatangStyleFonts) {
  ASSERT_EQ(error_, "");
  PIXDOC_REQUIRE_TOOLS("pdffonts");
  const std::string fonts = RunTool({"pdffonts", pdf_}).out;
  EXPECT_NE(fonts.find("UMing"), std::string::npos) << fonts;
  EXPECT_NE(fonts.find("UnBatang"), std::string::npos) << fonts;
  // "宋体" and "SimSun" are one font of the document, embedded once.
  const auto lines = NonEmptyLines(fonts);
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.find("UMing") != std::string::npos; }),
            1);
}

// Red pixels of one line of text.
std::vector<bool> RedMask(const Raster& r, int line) {
  const int base = int(842 - (kTop - kStep * line));
  std::vector<bool> mask;
  for (int y = base - int(kSize); y < base + int(kSize / 3); ++y) {
    for (int x = 0; x < r.width; ++x) {
      const bool red = y >= 0 && y < r.height && r.At(x, y, 0) > 150 && r.At(x, y, 1) < 110 &&
                       r.At(x, y, 2) < 110;
      mask.push_back(red);
    }
  }
  return mask;
}

TEST_F(PdflibText, RedTextIsDrawnAlikeByPopplerAndMupdf) {
  ASSERT_EQ(error_, "");
  PIXDOC_REQUIRE_TOOLS("mutool", "pdftoppm");
  const Raster mu = RenderMupdf(pdf_, 2, 72), pp = RenderPoppler(pdf_, 2, 72);
  ASSERT_EQ(mu.width, 595);
  ASSERT_EQ(pp.width, 595);
  for (int line = 0; line < int(std::size(kWords)); ++line) {
    const auto a = RedMask(mu, line), b = RedMask(pp, line);
    long both = 0, either = 0, inA = 0;
    for (size_t i = 0; i < a.size(); ++i) {
      both += a[i] && b[i];
      either += a[i] || b[i];
      inA += a[i];
    }
    // Glyph shapes, not empty boxes: real ink, and the same ink in both.
    EXPECT_GT(inA, 150) << kWords[line].text;
    EXPECT_GT(double(both) / double(std::max(either, 1L)), 0.6) << kWords[line].text;
  }
  // The invisible page stays blank.
  const Raster hidden = RenderMupdf(pdf_, 1, 72);
  ASSERT_EQ(hidden.width, 595);
  EXPECT_TRUE(std::all_of(hidden.data.begin(), hidden.data.end(), [](uint8_t v) { return v == 255; }));
}

// More distinct characters in one font than one block of the ToUnicode map
// holds (100): every character on either side of each block boundary must
// come back as itself.
TEST(PdflibTextMap, TwoHundredFiftyDistinctCharactersComeBackExactly) {
  PIXDOC_REQUIRE_TOOLS("pdftotext");
  ScratchFolder dir;
  const std::string pdf = dir.File("many.pdf");
  // 250 ideographs from U+4E00 on, ten lines of 25, each shown once.
  std::vector<std::string> lines(10);
  for (int i = 0; i < 250; ++i) {
    const unsigned c = 0x4E00u + unsigned(i);
    lines[size_t(i / 25)] += {char(0xE0 | (c >> 12)), char(0x80 | ((c >> 6) & 0x3F)),
                              char(0x80 | (c & 0x3F))};
  }
  PDF* p = PDF_new();
  PDF_set_parameter(p, "errorpolicy", "return");
  PDF_set_parameter(p, "textformat", "utf8");
  ASSERT_NE(PDF_begin_document(p, pdf.c_str(), 0, nullptr), -1) << PDF_get_errmsg(p);
  PDF_begin_page_ext(p, 595, 842, nullptr);
  const int font = PDF_findfont(p, "\xEF\xBB\xBF宋体", "unicode", 0);
  ASSERT_NE(font, -1) << PDF_get_errmsg(p);
  PDF_setfont(p, font, 18);
  double y = 780;
  for (const std::string& line : lines) {
    PDF_set_text_pos(p, 40, y);
    PDF_show(p, ("\xEF\xBB\xBF" + line).c_str());
    y -= 40;
  }
  PDF_end_page_ext(p, nullptr);
  ASSERT_EQ(PDF_end_document(p, nullptr), 0) << PDF_get_errmsg(p);
  PDF_delete(p);
  const ToolResult text = RunTool({"pdftotext", "-layout", pdf, "-"});
  ASSERT_EQ(text.status, 0);
  std::vector<std::string> got = NonEmptyLines(text.out);
  for (std::string& line : got) line.erase(std::remove(line.begin(), line.end(), ' '), line.end());
  EXPECT_EQ(got, lines);
}

// A font loaded with "vertical=true" writes top to bottom: three columns
// shown right to left, each from its top, come back from pdftotext and
// mutool as three lines in that order, each character upright in its
// column (the red glyphs of a column lie within its width).
TEST(PdflibVerticalText, ColumnsComeBackRightToLeftWithUprightGlyphs) {
  PIXDOC_REQUIRE_TOOLS("pdftotext", "pdffonts", "mutool");
  ScratchFolder dir;
  const std::string pdf = dir.File("vertical.pdf");
  const std::vector<std::string> columns = {"档案馆保存记录", "工作人员检索文件", "委员会要求报告"};
  constexpr double kColumnSize = 30, kFirstColumn = 500, kColumnStep = 60, kColumnTop = 780;
  PDF* p = PDF_new();
  PDF_set_parameter(p, "errorpolicy", "return");
  PDF_set_parameter(p, "textformat", "utf8");
  ASSERT_NE(PDF_begin_document(p, pdf.c_str(), 0, nullptr), -1) << PDF_get_errmsg(p);
  PDF_begin_page_ext(p, 595, 842, nullptr);
  EXPECT_EQ(PDF_load_font(p, "\xEF\xBB\xBF宋体", 0, "unicode", "vertical=maybe"), -1);
  const int font = PDF_load_font(p, "\xEF\xBB\xBF宋体", 0, "unicode", "vertical=true");
  ASSERT_NE(font, -1) << PDF_get_errmsg(p);
  EXPECT_NE(font, PDF_findfont(p, "\xEF\xBB\xBF宋体", "unicode", 0));
  PDF_setcolor(p, "fill", "rgb", 1.0, 0.0, 0.0, 0.0);
  PDF_setfont(p, font, kColumnSize);
  double x = kFirstColumn;
  for (const std::string& column : columns) {
    PDF_set_text_pos(p, x, kColumnTop);
    PDF_show(p, ("\xEF\xBB\xBF" + column).c_str());
    x -= kColumnStep;
  }
  PDF_end_page_ext(p, nullptr);
  ASSERT_EQ(PDF_end_document(p, nullptr), 0) << PDF_get_errmsg(p);
  PDF_delete(p);

  const ToolResult fonts = RunTool({"pdffonts", pdf});
  EXPECT_NE(fonts.out.find("Identity-V"), std::string::npos) << fonts.out;
  const ToolResult poppler = RunTool({"pdftotext", "-enc", "UTF-8", pdf, "-"});
  const ToolResult mupdf = RunTool({"mutool", "draw", "-q", "-F", "txt", pdf});
  for (const ToolResult* text : {&poppler, &mupdf}) {
    ASSERT_EQ(text->status, 0) << text->err;
    EXPECT_EQ(NonEmptyLines(text->out), columns) << text->out;
  }
  // Red ink only within the columns' widths and below their tops.
  const Raster page = RenderMupdf(pdf, 1, 72);
  ASSERT_EQ(page.width, 595);
  int inked = 0;
  for (int y = 0; y < page.height; ++y) {
    for (int px = 0; px < page.width; ++px) {
      // Red ink: little green.
      if (page.At(px, y, page.channels >= 3 ? 1 : 0) >= 128) continue;
      ++inked;
      bool inColumn = false;
      for (size_t c = 0; c < columns.size(); ++c) {
        const double centre = kFirstColumn - double(c) * kColumnStep;
        inColumn = inColumn || std::abs(px - centre) <= kColumnSize / 2 + 1;
      }
      EXPECT_TRUE(inColumn) << px << "," << y;
      EXPECT_GE(y, 842 - kColumnTop - 1) << px << "," << y;
      if (!inColumn) return;
    }
  }
  EXPECT_GT(inked, 0);
}

}  // namespace
}  // namespace pdftest
