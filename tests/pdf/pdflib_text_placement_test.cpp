// Placing recognised words so that search and selection get them right:
// each word is measured with PDF_stringwidth and stretched with
// "horizscaling" to span its box. Judged by pdftotext (-bbox for the
// geometry) and mutool, whose word breaks are what a search sees.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <regex>
#include <sstream>

#include "helpers/pdflib/pdflib.h"
#include "tests/pdf/pdf_test_support.h"

namespace pdftest {
namespace {

const std::string kBom = "\xEF\xBB\xBF";

// A document written through the C interface; the first failure is kept.
class TextPdf {
 public:
  explicit TextPdf(std::string path) : p_(PDF_new()), path_(std::move(path)) {
    Check(PDF_set_parameter(p_, "errorpolicy", "return"));
    Check(PDF_set_parameter(p_, "textformat", "utf8"));
    Check(PDF_begin_document(p_, path_.c_str(), 0, nullptr));
  }
  ~TextPdf() { PDF_delete(p_); }
  TextPdf(const TextPdf&) = delete;
  TextPdf& operator=(const TextPdf&) = delete;

  PDF* Get() const { return p_; }
  void Check(double result) {
    if (result == -1 && error_.empty()) error_ = PDF_get_errmsg(p_);
  }
  int Font(const std::string& name) {
    const int font = PDF_findfont(p_, (kBom + name).c_str(), "unicode", 0);
    Check(font);
    return font;
  }
  // As the text layer places a word: its natural width at the size, then
  // the scaling that makes it span [left, right], starting at left.
  void Stretched(int font, double size, const std::string& text, double left, double right,
                 double baseline) {
    const std::string utf8 = kBom + text;
    Check(PDF_set_value(p_, "horizscaling", 100));
    const double natural = PDF_stringwidth(p_, utf8.c_str(), font, size);
    Check(natural);
    if (natural <= 0) return;
    Check(PDF_set_value(p_, "horizscaling", 100 * (right - left) / natural));
    Check(PDF_setfont(p_, font, size));
    Check(PDF_set_text_pos(p_, left, baseline));
    Check(PDF_show(p_, utf8.c_str()));
  }
  // The failure text, empty when the whole document was written.
  std::string End() {
    Check(PDF_end_document(p_, nullptr));
    return error_;
  }

 private:
  PDF* p_;
  std::string path_, error_;
};

void ExpectQpdfClean(const std::string& pdf) {
  if (!HaveTool("qpdf")) return;
  const ToolResult check = RunTool({"qpdf", "--check", pdf});
  EXPECT_EQ(check.status, 0) << check.out << check.err;
}

struct BoxedWord {
  std::string text;
  double xMin = 0, xMax = 0;
};

// The words of `pdftotext -bbox`, page by page.
std::vector<std::vector<BoxedWord>> PopplerWords(const std::string& pdf) {
  const ToolResult r = RunTool({"pdftotext", "-bbox", pdf, "-"});
  std::vector<std::vector<BoxedWord>> pages;
  static const std::regex word(
      R"re(<word xMin="([-0-9.]+)" yMin="[-0-9.]+" xMax="([-0-9.]+)" yMax="[-0-9.]+">)re"
      R"re(([^<]*)</word>)re");
  std::istringstream in(r.out);
  std::string line;
  while (std::getline(in, line)) {
    if (line.find("<page ") != std::string::npos) pages.emplace_back();
    std::smatch m;
    if (std::regex_search(line, m, word) && !pages.empty()) {
      pages.back().push_back({m[3].str(), std::stod(m[1].str()), std::stod(m[2].str())});
    }
  }
  return pages;
}

// Share of the longer of the two extents that both cover.
double HorizontalOverlap(double a0, double a1, double b0, double b1) {
  const double common = std::min(a1, b1) - std::max(a0, b0);
  return std::max(common, 0.0) / std::max(a1 - a0, b1 - b0);
}

using pixdoc::testing::NonEmptyLines;

std::vector<std::string> PopplerLines(const std::string& pdf, int page) {
  const std::string n = std::to_string(page);
  return NonEmptyLines(RunTool({"pdftotext", "-f", n, "-l", n, pdf, "-"}).out);
}

std::vector<std::string> MupdfLines(const std::string& pdf, int page) {
  return NonEmptyLines(
      RunTool({"mutool", "draw", "-q", "-F", "txt", "-o", "-", pdf, std::to_string(page)}).out);
}

// One word per line, its box narrower or wider than the word's own width.
struct BoxCase {
  const char* font;
  const char* text;
  double left, right;
};
const BoxCase kBoxes[] = {
    {"宋体", "Searchable", 40, 330},    {"宋体", "中文识别", 40, 110},
    {"Batang", "한국어", 60, 260},       {"宋体", "Кириллица", 50, 200},
    {"宋体", "Zürich", 40, 75},         {"宋体", "日本語のテキスト", 100, 560},
};
constexpr double kBoxSize = 24;

double BoxBaseline(size_t line) { return 780 - 60 * double(line); }

TEST(PdflibTextPlacement, StretchedWordsSpanTheirBoxesInvisibleAndRedAlike) {
  PIXDOC_REQUIRE_TOOLS("pdftotext");
  ScratchFolder dir;
  const std::string pdf = dir.File("boxes.pdf");
  {
    TextPdf doc(pdf);
    for (const bool red : {false, true}) {
      doc.Check(PDF_begin_page_ext(doc.Get(), 595, 842, nullptr));
      if (!red) doc.Check(PDF_set_value(doc.Get(), "textrendering", 3));
      for (size_t i = 0; i < std::size(kBoxes); ++i) {
        const BoxCase& b = kBoxes[i];
        const int font = doc.Font(b.font);
        if (red) doc.Check(PDF_setcolor(doc.Get(), "fill", "rgb", 1, 0, 0, 0));
        doc.Stretched(font, kBoxSize, b.text, b.left, b.right, BoxBaseline(i));
      }
      doc.Check(PDF_end_page_ext(doc.Get(), nullptr));
    }
    ASSERT_EQ(doc.End(), "");
  }
  ExpectQpdfClean(pdf);
  const auto pages = PopplerWords(pdf);
  ASSERT_EQ(pages.size(), 2u);
  for (const auto& words : pages) {
    ASSERT_EQ(words.size(), std::size(kBoxes));
    for (size_t i = 0; i < words.size(); ++i) {
      const BoxCase& b = kBoxes[i];
      EXPECT_EQ(words[i].text, b.text);
      EXPECT_GE(HorizontalOverlap(words[i].xMin, words[i].xMax, b.left, b.right), 0.95)
          << b.text << ": " << words[i].xMin << " .. " << words[i].xMax;
    }
  }
  // What the operator sees in red is exactly what a search of the invisible
  // layer finds.
  for (size_t i = 0; i < pages[0].size() && i < pages[1].size(); ++i) {
    EXPECT_EQ(pages[0][i].text, pages[1][i].text);
    EXPECT_DOUBLE_EQ(pages[0][i].xMin, pages[1][i].xMin);
    EXPECT_DOUBLE_EQ(pages[0][i].xMax, pages[1][i].xMax);
  }
}

// A line of recognised words. Words the recogniser joins without a blank
// (Chinese, Japanese) are stretched to the next word's start; the others
// span their own box and leave the gap to the next.
struct LineCase {
  const char* font;
  std::vector<std::string> words;
  bool joined;
  std::string expected;
};

TEST(PdflibTextPlacement, JoinedWordsExtractWithoutSpacesAndGapsAsOneSpace) {
  PIXDOC_REQUIRE_TOOLS("pdftotext", "mutool");
  const std::vector<LineCase> cases = {
      {"宋体", {"我们", "今天", "学习", "中文", "。"}, true, "我们今天学习中文。"},
      {"宋体", {"繁體", "中文", "辨識"}, true, "繁體中文辨識"},
      {"宋体", {"日本語の", "テキスト", "です"}, true, "日本語のテキストです"},
      {"Batang", {"한국어", "텍스트", "검색"}, false, "한국어 텍스트 검색"},
      {"宋体", {"Crème", "brûlée", "à", "Zürich"}, false, "Crème brûlée à Zürich"},
      {"宋体", {"Привет", "мир"}, false, "Привет мир"},
  };
  constexpr double size = 20;
  ScratchFolder dir;
  const std::string pdf = dir.File("lines.pdf");
  {
    TextPdf doc(pdf);
    doc.Check(PDF_begin_page_ext(doc.Get(), 595, 842, nullptr));
    doc.Check(PDF_set_value(doc.Get(), "textrendering", 3));
    double baseline = 780;
    for (const LineCase& line : cases) {
      const int font = doc.Font(line.font);
      // Boxes as a recogniser reports them: a little wider or narrower than
      // the font's own width, with a gap of a third of the size between.
      std::vector<std::pair<double, double>> boxes;
      double x = 40;
      for (size_t i = 0; i < line.words.size(); ++i) {
        const double natural =
            PDF_stringwidth(doc.Get(), (kBom + line.words[i]).c_str(), font, size);
        const double width = natural * (i % 2 == 0 ? 1.15 : 0.9);
        boxes.emplace_back(x, x + width);
        x += width + size / 3;
      }
      for (size_t i = 0; i < line.words.size(); ++i) {
        const bool last = i + 1 == line.words.size();
        const double right = line.joined && !last ? boxes[i + 1].first : boxes[i].second;
        doc.Stretched(font, size, line.words[i], boxes[i].first, right, baseline);
      }
      baseline -= 60;
    }
    doc.Check(PDF_end_page_ext(doc.Get(), nullptr));
    ASSERT_EQ(doc.End(), "");
  }
  ExpectQpdfClean(pdf);
  std::vector<std::string> expected;
  for (const LineCase& line : cases) expected.push_back(line.expected);
  EXPECT_EQ(PopplerLines(pdf, 1), expected);
  EXPECT_EQ(MupdfLines(pdf, 1), expected);
}

TEST(PdflibTextPlacement, StringwidthIsTheWidthReadersGiveTheWord) {
  PIXDOC_REQUIRE_TOOLS("pdftotext");
  const std::vector<std::pair<const char*, const char*>> words = {
      {"宋体", "Searchable"}, {"宋体", "中文简体识别"}, {"Batang", "한국어텍스트"},
      {"宋体", "Кириллица"},  {"宋体", "Ærøskøbing"},
  };
  constexpr double size = 30;
  ScratchFolder dir;
  const std::string pdf = dir.File("widths.pdf");
  std::vector<double> measured;
  {
    TextPdf doc(pdf);
    PDF* p = doc.Get();
    doc.Check(PDF_begin_page_ext(p, 595, 842, nullptr));
    double baseline = 780;
    for (const auto& [name, text] : words) {
      const int font = doc.Font(name);
      const std::string utf8 = kBom + text;
      const double width = PDF_stringwidth(p, utf8.c_str(), font, size);
      measured.push_back(width);
      // Measured at the current scaling, and outside the page as at 100.
      doc.Check(PDF_set_value(p, "horizscaling", 250));
      EXPECT_NEAR(PDF_stringwidth(p, utf8.c_str(), font, size), width * 2.5, 1e-9) << text;
      doc.Check(PDF_set_value(p, "horizscaling", 100));
      doc.Check(PDF_setfont(p, font, size));
      doc.Check(PDF_set_text_pos(p, 40, baseline));
      doc.Check(PDF_show(p, utf8.c_str()));
      baseline -= 70;
    }
    doc.Check(PDF_set_value(p, "horizscaling", 250));
    doc.Check(PDF_end_page_ext(p, nullptr));
    EXPECT_NEAR(PDF_stringwidth(p, (kBom + words[0].second).c_str(), doc.Font(words[0].first),
                                size),
                measured[0], 1e-9);
    ASSERT_EQ(doc.End(), "");
  }
  ExpectQpdfClean(pdf);
  const auto pages = PopplerWords(pdf);
  ASSERT_EQ(pages.size(), 1u);
  ASSERT_EQ(pages[0].size(), words.size());
  for (size_t i = 0; i < words.size(); ++i) {
    EXPECT_EQ(pages[0][i].text, words[i].second);
    EXPECT_GT(measured[i], size);
    EXPECT_NEAR(pages[0][i].xMax - pages[0][i].xMin, measured[i], 0.01) << words[i].second;
  }
}

// A failed measurement is a failed call like any other: -1, the reason in
// PDF_get_errmsg, and the document is not finished as if all had gone well.
TEST(PdflibTextPlacement, MeasuringRefusesWhatItCannotMeasure) {
  ScratchFolder dir;
  EXPECT_EQ(PDF_stringwidth(nullptr, "abc", 0, 12), -1);
  {
    PDF* p = PDF_new();
    EXPECT_EQ(PDF_stringwidth(p, "abc", 0, 12), -1);
    EXPECT_NE(std::string(PDF_get_errmsg(p)).find("No document"), std::string::npos);
    PDF_delete(p);
  }
  struct Case {
    const char* text;
    int fontOffset;  // added to the handle of a loaded font
    double size;
    const char* message;
  };
  for (const Case& c : {Case{"abc", 7, 12, "not a loaded font"}, Case{"abc", 0, 0, "Font size"},
                        Case{"abc", 0, std::nan(""), "Font size"},
                        Case{"a\xFF", 0, 12, "UTF-8"}, Case{nullptr, 0, 12, "Text missing"}}) {
    PDF* p = PDF_new();
    const std::string pdf = dir.File("refused.pdf");
    ASSERT_NE(PDF_begin_document(p, pdf.c_str(), 0, nullptr), -1);
    const int font = PDF_findfont(p, "宋体", "unicode", 0);
    ASSERT_NE(font, -1) << PDF_get_errmsg(p);
    ASSERT_EQ(PDF_begin_page_ext(p, 595, 842, nullptr), 0);
    EXPECT_EQ(PDF_stringwidth(p, c.text, font + c.fontOffset, c.size), -1) << c.message;
    EXPECT_NE(std::string(PDF_get_errmsg(p)).find(c.message), std::string::npos)
        << PDF_get_errmsg(p);
    PDF_end_page_ext(p, nullptr);
    EXPECT_EQ(PDF_end_document(p, nullptr), -1) << c.message;
    EXPECT_FALSE(std::filesystem::exists(pdf)) << c.message;
    PDF_delete(p);
  }
}

TEST(PdflibTextPlacement, HorizontalScalingOutsideItsRangeIsRefused) {
  ScratchFolder dir;
  for (const double bad : {0.0, -100.0, 0.001, 100001.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
    PDF* p = PDF_new();
    ASSERT_NE(PDF_begin_document(p, dir.File("scaling.pdf").c_str(), 0, nullptr), -1);
    ASSERT_EQ(PDF_begin_page_ext(p, 595, 842, nullptr), 0);
    EXPECT_EQ(PDF_set_value(p, "horizscaling", bad), -1) << bad;
    EXPECT_NE(std::string(PDF_get_errmsg(p)).find("horizscaling"), std::string::npos);
    PDF_delete(p);
  }
}

std::string Utf8(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += {char(0xC0 | (c >> 6)), char(0x80 | (c & 0x3F))};
  } else {
    out += {char(0xE0 | (c >> 12)), char(0x80 | ((c >> 6) & 0x3F)), char(0x80 | (c & 0x3F))};
  }
  return out;
}

// Lines of `count` consecutive characters from `first`, `perLine` a line.
std::vector<std::string> CharacterLines(char32_t first, int count, int perLine) {
  std::vector<std::string> lines;
  for (int i = 0; i < count; ++i) {
    if (i % perLine == 0) lines.emplace_back();
    lines.back() += Utf8(first + char32_t(i));
  }
  return lines;
}

// 300 distinct ideographs over two pages (more than 256: the character
// codes need both bytes) and Hangul on both: each font is embedded once, as
// a subset, and every character comes back as itself on its page.
TEST(PdflibTextPlacement, TwoPagesEmbedEachFontOnceAndGiveEveryCharacterBack) {
  PIXDOC_REQUIRE_TOOLS("pdffonts", "pdftotext");
  ScratchFolder dir;
  const std::string pdf = dir.File("two-pages.pdf");
  // Page 1: U+4E00..U+4E95; page 2: U+4E64..U+4F2B, sharing 50 with page 1.
  const std::vector<std::vector<std::string>> han = {CharacterLines(0x4E00, 150, 25),
                                                     CharacterLines(0x4E64, 200, 25)};
  const std::vector<std::string> hangul = {"한국어텍스트", "검색가능한문서"};
  {
    TextPdf doc(pdf);
    PDF* p = doc.Get();
    for (size_t page = 0; page < 2; ++page) {
      doc.Check(PDF_begin_page_ext(p, 595, 842, nullptr));
      const int song = doc.Font("宋体"), batang = doc.Font("Batang");
      doc.Check(PDF_setfont(p, song, 18));
      double y = 790;
      for (const std::string& line : han[page]) {
        doc.Check(PDF_set_text_pos(p, 40, y));
        doc.Check(PDF_show(p, (kBom + line).c_str()));
        y -= 40;
      }
      doc.Check(PDF_setfont(p, batang, 18));
      doc.Check(PDF_set_text_pos(p, 40, y));
      doc.Check(PDF_show(p, (kBom + hangul[page]).c_str()));
      doc.Check(PDF_end_page_ext(p, nullptr));
    }
    ASSERT_EQ(doc.End(), "");
  }
  ExpectQpdfClean(pdf);
  const std::vector<std::string> fonts = NonEmptyLines(RunTool({"pdffonts", pdf}).out);
  for (const char* family : {"UMing", "UnBatang"}) {
    std::vector<std::string> listed;
    std::copy_if(fonts.begin(), fonts.end(), std::back_inserter(listed),
                 [&](const std::string& l) { return l.find(family) != std::string::npos; });
    ASSERT_EQ(listed.size(), 1u) << family;
    // Name "ABCDEF+Family", then type, encoding, and emb sub uni: yes yes yes.
    EXPECT_EQ(listed[0][6], '+') << listed[0];
    EXPECT_NE(listed[0].find("CID TrueType"), std::string::npos) << listed[0];
    EXPECT_TRUE(std::regex_search(listed[0], std::regex(R"(Identity-H\s+yes\s+yes\s+yes)")))
        << listed[0];
  }
  for (int page = 1; page <= 2; ++page) {
    std::vector<std::string> expected = han[size_t(page - 1)];
    expected.push_back(hangul[size_t(page - 1)]);
    EXPECT_EQ(PopplerLines(pdf, page), expected) << "page " << page;
  }
}

}  // namespace
}  // namespace pdftest

namespace pdftest {
namespace {

struct WordBox {
  std::string text;
  double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
};

// The words of `pdftotext -bbox` on the first page as a reader shows it
// (turned by the page's rotation).
std::vector<WordBox> ShownWords(const std::string& pdf) {
  const ToolResult r = RunTool({"pdftotext", "-bbox", "-f", "1", "-l", "1", pdf, "-"});
  std::vector<WordBox> words;
  static const std::regex word(
      R"re(<word xMin="([-0-9.]+)" yMin="([-0-9.]+)" xMax="([-0-9.]+)" yMax="([-0-9.]+)">)re"
      R"re(([^<]*)</word>)re");
  for (auto it = std::sregex_iterator(r.out.begin(), r.out.end(), word);
       it != std::sregex_iterator(); ++it) {
    words.push_back({(*it)[5].str(), std::stod((*it)[1].str()), std::stod((*it)[2].str()),
                     std::stod((*it)[3].str()), std::stod((*it)[4].str())});
  }
  return words;
}

// A page 400 x 600 points shown turned: a word laid through a matrix onto
// the upright view reads across the shown page where it was put, and a word
// shown after the restore lies in the stored page's own coordinates again
// (so it reads turned, which is what a reader of the turned view expects).
TEST(PdflibTextPlacement, ATurnedPageShowsTextLaidOnItsUprightView) {
  PIXDOC_REQUIRE_TOOLS("pdftotext", "pdfinfo", "qpdf");
  const double w = 400, h = 600;
  const struct {
    int rotate;
    double a, b, c, d, e, f;  // upright view -> stored page
    double shownHeight;
  } cases[] = {
      {90, 0, 1, -1, 0, w, 0, w},
      {180, -1, 0, 0, -1, w, h, h},
      {270, 0, -1, 1, 0, 0, h, w},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rotate);
    ScratchFolder dir;
    const std::string pdf = dir.File("turned.pdf");
    {
      TextPdf doc(pdf);
      doc.Check(PDF_begin_page_ext(doc.Get(), w, h, nullptr));
      const int font = doc.Font("宋体");
      doc.Check(PDF_save(doc.Get()));
      doc.Check(PDF_concat(doc.Get(), c.a, c.b, c.c, c.d, c.e, c.f));
      // 50 points from the shown page's left edge, baseline 100 below its top.
      doc.Stretched(font, 20, "Upright", 50, 250, c.shownHeight - 100);
      doc.Check(PDF_restore(doc.Get()));
      doc.Check(PDF_end_page_ext(doc.Get(), ("rotate=" + std::to_string(c.rotate)).c_str()));
      ASSERT_EQ(doc.End(), "");
    }
    ExpectQpdfClean(pdf);
    const std::vector<WordBox> words = ShownWords(pdf);
    ASSERT_EQ(words.size(), 1u);
    EXPECT_EQ(words[0].text, "Upright");
    EXPECT_NEAR(words[0].xMin, 50, 1);
    EXPECT_NEAR(words[0].xMax, 250, 1);
    // Horizontal in the shown page: a box wider than high, its baseline
    // 100 points below the top.
    EXPECT_GT(words[0].xMax - words[0].xMin, 3 * (words[0].yMax - words[0].yMin));
    EXPECT_GT(words[0].yMax, 90);
    EXPECT_LT(words[0].yMin, 100);
    const ToolResult info = RunTool({"pdfinfo", pdf});
    EXPECT_TRUE(std::regex_search(
        info.out, std::regex("Page rot: +" + std::to_string(c.rotate) + "\n")))
        << info.out;
  }
}

TEST(PdflibTextPlacement, TurningAndGraphicsStateCallsRefuseWhatTheyCannotDo) {
  ScratchFolder dir;
  const struct {
    const char* name;
    void (*calls)(PDF*);
  } cases[] = {
      {"a rotation that is no quarter turn",
       [](PDF* p) { PDF_end_page_ext(p, "rotate=45"); }},
      {"a restore without a save", [](PDF* p) { PDF_restore(p); }},
      {"a matrix that cannot be inverted", [](PDF* p) { PDF_concat(p, 1, 2, 2, 4, 0, 0); }},
      {"a matrix beyond what a file holds", [](PDF* p) { PDF_concat(p, 1, 0, 0, 1, 1e300, 0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string pdf = dir.File("refused.pdf");
    TextPdf doc(pdf);
    doc.Check(PDF_begin_page_ext(doc.Get(), 200, 200, nullptr));
    c.calls(doc.Get());
    PDF_end_page_ext(doc.Get(), nullptr);
    EXPECT_NE(doc.End(), "");
    EXPECT_FALSE(std::filesystem::exists(pdf));
  }
  // A save left open when the page ends is closed with the page.
  const std::string pdf = dir.File("open.pdf");
  {
    TextPdf doc(pdf);
    doc.Check(PDF_begin_page_ext(doc.Get(), 200, 200, nullptr));
    doc.Check(PDF_save(doc.Get()));
    doc.Check(PDF_concat(doc.Get(), 1, 0, 0, 1, 10, 10));
    doc.Check(PDF_end_page_ext(doc.Get(), nullptr));
    ASSERT_EQ(doc.End(), "");
  }
  ExpectQpdfClean(pdf);
}

}  // namespace
}  // namespace pdftest
