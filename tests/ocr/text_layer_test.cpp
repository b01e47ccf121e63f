// The text layer of a page: the classic geometry's numbers through a
// recording stand-in for the library, and the fitted placement on real PDFs
// judged by poppler (pdftotext) and mupdf (mutool), whose word breaks are
// what a search sees.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "src/ocr/layout/layout_document.h"
#include "src/ocr/layout/layout_writer.h"
#include "src/ocr/text_layer/text_layer.h"
#include "src/pdf/pdflib_binding.h"
#include "src/util/error.h"
#include "tests/support/file_contents.h"
#include "tests/support/outside_tools.h"
#include "tests/support/scratch_folder.h"

namespace pixdoc::ocr {
namespace {

using testing::RunTool;
using testing::ScratchFolder;
using testing::ToolResult;

// ---- A recording stand-in for the library's entry points.

struct Call {
  std::string name;
  std::string text;  // key, font name or shown text
  std::vector<double> numbers;
};
std::vector<Call> g_calls;
int g_findfontResult = 7;
double g_scaling = 100;

PdfEntryPoints Recorder() {
  PdfEntryPoints api;
  api.PDF_set_value = [](PdfHandle, const char* key, double value) {
    if (std::string(key) == "horizscaling") g_scaling = value;
    g_calls.push_back({"set_value", key, {value}});
    return 0;
  };
  api.PDF_findfont = [](PdfHandle, const char* name, const char* encoding, int embed) {
    g_calls.push_back({"findfont", std::string(name) + "|" + encoding, {double(embed)}});
    return g_findfontResult;
  };
  api.PDF_setfont = [](PdfHandle, int font, double size) {
    g_calls.push_back({"setfont", "", {double(font), size}});
    return 0;
  };
  api.PDF_setcolor = [](PdfHandle, const char* fstype, const char* space, double c1, double c2,
                        double c3, double c4) {
    g_calls.push_back({"setcolor", std::string(fstype) + "|" + space, {c1, c2, c3, c4}});
    return 0;
  };
  api.PDF_set_text_pos = [](PdfHandle, double x, double y) {
    g_calls.push_back({"set_text_pos", "", {x, y}});
    return 0;
  };
  api.PDF_show = [](PdfHandle, const char* text) {
    g_calls.push_back({"show", text, {g_scaling}});
    return 0;
  };
  // Every character half the size wide at 100 %, as the library measures:
  // at the page's current scaling.
  api.PDF_stringwidth = [](PdfHandle, const char* text, int, double size) {
    double characters = 0;
    for (const char* c = text; *c != 0; ++c) {
      characters += (static_cast<unsigned char>(*c) & 0xC0) != 0x80;
    }
    return (characters - 1) * size / 2 * g_scaling / 100;  // less the marker EF BB BF
  };
  return api;
}

std::vector<Call> Named(const std::string& name) {
  std::vector<Call> out;
  for (const Call& c : g_calls) {
    if (c.name == name) out.push_back(c);
  }
  return out;
}

LayoutDocument Document(const std::string& areaContent, const std::string& scale = "") {
  LayoutDocument document;
  document.LoadText("<?xml version=\"1.0\" encoding=\"utf-8\"?><Data>" + scale +
                        "<Area Left=\"0\" Top=\"0\" Width=\"2000\" Height=\"2200\" Text=\"\">" +
                        areaContent + "</Area></Data>",
                    "test");
  return document;
}

std::string Word(int region, int left, int top, int bottom, const std::string& text) {
  return "<Word LineId=\"0\" RegionId=\"" + std::to_string(region) + "\" Left=\"" +
         std::to_string(left) + "\" Top=\"" + std::to_string(top) + "\" Right=\"" +
         std::to_string(left + 40) + "\" Bottom=\"" + std::to_string(bottom) + "\" Text=\"" + text +
         "\"/>";
}

const std::string kBom = "\xEF\xBB\xBF";

class ClassicPlacement : public ::testing::Test {
 protected:
  void SetUp() override {
    g_calls.clear();
    g_findfontResult = 7;
    g_scaling = 100;
  }
  void Place(const LayoutDocument& document, std::uint8_t language, bool red, int resolution,
             int pageHeight) {
    PlaceFax(document, language, red, resolution, resolution, pageHeight);
  }
  void PlaceFax(const LayoutDocument& document, std::uint8_t language, bool red, int xResolution,
                int yResolution, int pageHeight) {
    PlaceOcrTextLayer(Recorder(), nullptr, document, language, red, xResolution, yResolution,
                      pageHeight, TextPlacement::Classic);
  }
};

TEST_F(ClassicPlacement, WorkedExampleGivesSize25AtX149Y776) {
  const LayoutDocument document =
      Document(Word(1, 500, 610, 650, "开发") + Word(1, 301, 600, 640, "环境"));
  Place(document, 0, false, 144, 1100);
  const std::vector<Call> fonts = Named("setfont"), positions = Named("set_text_pos");
  ASSERT_EQ(positions.size(), 2u);
  EXPECT_EQ(fonts[1].numbers, (std::vector<double>{7, 25}));
  EXPECT_EQ(positions[1].numbers, (std::vector<double>{149, 776}));
  // The word at 500: x = 250 - 1; same baseline and size in the region.
  EXPECT_EQ(positions[0].numbers, (std::vector<double>{249, 776}));
  EXPECT_EQ(fonts[0].numbers[1], 25);
  // UTF-8 all the way: every character of the word reaches the library.
  EXPECT_EQ(Named("show")[1].text, kBom + "环境");
}

// The worked example on a fax page of 144 x 72 dpi: left edges at half a
// point per pixel, tops, bottoms and the size at a point per pixel.
TEST_F(ClassicPlacement, AFaxPageMeasuresAcrossAndDownAtItsOwnResolutions) {
  const LayoutDocument document =
      Document(Word(1, 500, 610, 650, "开发") + Word(1, 301, 600, 640, "环境"));
  PlaceFax(document, 0, false, 144, 72, 1100);
  const std::vector<Call> fonts = Named("setfont"), positions = Named("set_text_pos");
  ASSERT_EQ(positions.size(), 2u);
  EXPECT_EQ(fonts[1].numbers, (std::vector<double>{7, 50}));
  EXPECT_EQ(positions[1].numbers, (std::vector<double>{149, 451}));
  EXPECT_EQ(positions[0].numbers, (std::vector<double>{249, 451}));
}

TEST_F(ClassicPlacement, FontSizeIsHeldBetween3And200) {
  struct Case {
    int resolution, top, bottom;
    double size;
  };
  for (const Case& c : {Case{72, 100, 102, 3}, Case{72, 0, 1000, 200}, Case{144, 0, 40, 20}}) {
    g_calls.clear();
    Place(Document(Word(0, 10, c.top, c.bottom, "a")), 2, false, c.resolution, 1000);
    EXPECT_EQ(Named("setfont").at(0).numbers[1], c.size) << c.top << ".." << c.bottom;
  }
}

TEST_F(ClassicPlacement, LanguageChoosesTheFontAndRedChoosesColourOverInvisibility) {
  for (std::uint8_t language = 0; language <= 6; ++language) {
    for (const bool red : {false, true}) {
      g_calls.clear();
      Place(Document(Word(0, 10, 0, 20, "a") + Word(0, 60, 0, 20, "b")), language, red, 72, 100);
      const std::string font = language == 3 ? "Batang" : "宋体";
      ASSERT_EQ(Named("findfont").size(), 1u);
      EXPECT_EQ(Named("findfont")[0].text, kBom + font + "|unicode");
      if (red) {
        EXPECT_TRUE(Named("set_value").empty());
        ASSERT_EQ(Named("setcolor").size(), 2u);
        EXPECT_EQ(Named("setcolor")[0].text, "fill|rgb");
        EXPECT_EQ(Named("setcolor")[0].numbers, (std::vector<double>{1, 0, 0, 0}));
      } else {
        ASSERT_EQ(Named("set_value").size(), 1u);
        EXPECT_EQ(Named("set_value")[0].text, "textrendering");
        EXPECT_EQ(Named("set_value")[0].numbers[0], 3);
        EXPECT_TRUE(Named("setcolor").empty());
      }
    }
  }
}

TEST_F(ClassicPlacement, EachRegionIsMeasuredOnceAndMinusOneNeverIs) {
  // Region 1 spans 100..140 (size 40 at 72 dpi); region -1 keeps extent 0.
  Place(Document(Word(-1, 0, 500, 560, "x") + Word(1, 10, 100, 120, "a") +
                 Word(1, 60, 110, 140, "b") + Word(2, 10, 200, 210, "c")),
        0, false, 72, 1000);
  const std::vector<Call> fonts = Named("setfont"), positions = Named("set_text_pos");
  ASSERT_EQ(fonts.size(), 4u);
  EXPECT_EQ(fonts[0].numbers[1], 3);
  EXPECT_EQ(positions[0].numbers, (std::vector<double>{-1, 1001}));
  EXPECT_EQ(fonts[1].numbers[1], 40);
  EXPECT_EQ(fonts[2].numbers[1], 40);
  EXPECT_EQ(positions[1].numbers[1], 1000 - 100 - 40 + 1);
  EXPECT_EQ(positions[2].numbers[1], positions[1].numbers[1]);
  EXPECT_EQ(fonts[3].numbers[1], 10);
}

TEST_F(ClassicPlacement, NoAreaAddsNothingAndAnEmptyAreaStillLoadsTheFont) {
  LayoutDocument noArea;
  noArea.LoadText("<Data><Bl_bz>1</Bl_bz></Data>", "test");
  Place(noArea, 0, false, 300, 800);
  EXPECT_TRUE(g_calls.empty());
  Place(Document(""), 0, false, 300, 800);
  EXPECT_EQ(Named("findfont").size(), 1u);
  EXPECT_EQ(Named("set_value").size(), 1u);
  EXPECT_TRUE(Named("show").empty());
}

TEST_F(ClassicPlacement, FailuresAreRaisedWithTheirTexts) {
  g_findfontResult = -1;
  for (const std::uint8_t language : {std::uint8_t{3}, std::uint8_t{1}}) {
    try {
      Place(Document(Word(0, 0, 0, 10, "a")), language, false, 300, 800);
      FAIL() << "no error";
    } catch (const Error& e) {
      EXPECT_EQ(e.Message(), std::string("pdf字体加载失败!") + (language == 3 ? "Batang" : "宋体"));
    }
  }
  g_findfontResult = 7;
  EXPECT_THROW(Place(Document(Word(0, 0, 0, 10, "a")), 0, false, 0, 800), Error);
  EXPECT_THROW(PlaceFax(Document(Word(0, 0, 0, 10, "a")), 0, false, 300, 0, 800), Error);
  const std::string badTop = R"(<Word RegionId="0" Left="1" Top="x" Bottom="2" Text="a"/>)";
  EXPECT_THROW(Place(Document(badTop), 0, false, 300, 800), Error);
}

std::string BoxedWordXml(int region, int left, int right, const std::string& text) {
  return "<Word LineId=\"0\" RegionId=\"" + std::to_string(region) + "\" Left=\"" +
         std::to_string(left) + "\" Top=\"100\" Right=\"" + std::to_string(right) +
         "\" Bottom=\"200\" Text=\"" + text + "\"/>";
}

// At 72 dpi a pixel is a point; the line 100..200 gives size 100, each
// character 50 points wide at 100 %, and the baseline a fifth of the line
// height above its bottom: 1000 - 200 + 20.
TEST(FittedGeometry, WordsSpanTheirBoxesJoinedWordsRunOnAndBlanksFillTheGap) {
  struct Shown {
    std::string text;
    double x, scaling;
  };
  struct Case {
    const char* name;
    std::string words;
    std::string scale;
    std::vector<Shown> shown;
  };
  const std::vector<Case> cases = {
      {"joined",
       BoxedWordXml(1, 100, 200, "开发") + BoxedWordXml(1, 210, 300, "环境"),
       "",
       {{"开发", 100, 110}, {"环境", 210, 90}}},
      {"blank",
       BoxedWordXml(1, 100, 150, "ab") + BoxedWordXml(1, 170, 230, "cd"),
       "",
       {{"ab", 100, 50}, {" ", 150, 40}, {"cd", 170, 60}}},
      // Italic words' boxes touch: the word before a blank ends a tenth of
      // the font size (100) short of the next one, so that extractors see
      // the gap; the blank fills it.
      {"touching boxes",
       BoxedWordXml(1, 100, 150, "ab") + BoxedWordXml(1, 150, 230, "cd"),
       "",
       {{"ab", 100, 40}, {" ", 140, 20}, {"cd", 150, 80}}},
      {"scale 2 is not applied twice",
       BoxedWordXml(1, 100, 150, "ab"),
       "<Bl_bz>2</Bl_bz>",
       {{"ab", 100, 50}}},
      {"no Right: the font's widths",
       "<Word RegionId=\"1\" Left=\"100\" Top=\"100\" Bottom=\"200\" Text=\"ab\"/>" +
           BoxedWordXml(2, 100, 150, "cd"),
       "",
       {{"ab", 100, 100}, {"cd", 100, 50}}},
  };
  for (const Case& c : cases) {
    g_calls.clear();
    g_scaling = 100;
    PlaceOcrTextLayer(Recorder(), nullptr, Document(c.words, c.scale), 0, false, 72, 72, 1000);
    const std::vector<Call> shows = Named("show"), positions = Named("set_text_pos");
    ASSERT_EQ(shows.size(), c.shown.size()) << c.name;
    for (size_t i = 0; i < shows.size(); ++i) {
      EXPECT_EQ(shows[i].text, kBom + c.shown[i].text) << c.name;
      EXPECT_DOUBLE_EQ(shows[i].numbers[0], c.shown[i].scaling) << c.name << " " << i;
      EXPECT_DOUBLE_EQ(positions[i].numbers[0], c.shown[i].x) << c.name << " " << i;
      EXPECT_DOUBLE_EQ(positions[i].numbers[1], 820) << c.name << " " << i;
    }
    for (const Call& font : Named("setfont")) EXPECT_EQ(font.numbers[1], 100) << c.name;
  }
}

// A fax page of 72 x 36 dpi: across, a pixel is a point; down, two. The
// line 100..200 is 200 points high (size 200), its bottom 400 points down,
// the baseline a fifth of the height above it: 1000 - 400 + 40.
TEST(FittedGeometry, AFaxPageMeasuresAcrossAndDownAtItsOwnResolutions) {
  g_calls.clear();
  g_scaling = 100;
  PlaceOcrTextLayer(Recorder(), nullptr,
                    Document(BoxedWordXml(1, 100, 200, "开发") + BoxedWordXml(1, 210, 300, "环境")),
                    0, false, 72, 36, 1000);
  const std::vector<Call> positions = Named("set_text_pos");
  ASSERT_EQ(positions.size(), 2u);
  EXPECT_EQ(positions[0].numbers, (std::vector<double>{100, 640}));
  EXPECT_EQ(positions[1].numbers, (std::vector<double>{210, 640}));
  for (const Call& font : Named("setfont")) EXPECT_EQ(font.numbers[1], 200);
  // Each word spans its box across the page: 2 characters of 100 points
  // each at 100 %, squeezed into 110 and 90 points.
  const std::vector<Call> shows = Named("show");
  ASSERT_EQ(shows.size(), 2u);
  EXPECT_DOUBLE_EQ(shows[0].numbers[0], 55);
  EXPECT_DOUBLE_EQ(shows[1].numbers[0], 45);
}

// No line of a recogniser block of three lines or more is taller than the
// step from one line to the next (72 dpi: pixels are points). Lines 60 high
// whose bottoms lie 40 apart (word boxes reaching into the lines around
// them) are 40; lines of ordinary print, without a block (a foreign
// document without LineId) and in a block of two lines keep their heights.
TEST(FittedGeometry, NoLineOfABlockOutgrowsTheStepBetweenItsLines) {
  auto line = [](int block, int region, int top, int bottom) {
    std::string id = block < 0 ? "" : "LineId=\"" + std::to_string(block) + "\" ";
    return "<Word " + id + "RegionId=\"" + std::to_string(region) + "\" Left=\"100\" Top=\"" +
           std::to_string(top) + "\" Right=\"140\" Bottom=\"" + std::to_string(bottom) +
           "\" Text=\"w\"/>";
  };
  struct Case {
    const char* name;
    std::string words;
    std::vector<double> sizes;
  };
  const std::vector<Case> cases = {
      {"ordinary",
       line(0, 1, 100, 200) + line(0, 2, 230, 340) + line(0, 3, 388, 480) +
           line(0, 4, 516, 620) + line(0, 5, 620, 760),
       {100, 110, 92, 104, 140}},
      {"overlapping", line(1, 5, 100, 160) + line(1, 6, 140, 200) + line(1, 7, 180, 240),
       {40, 40, 40}},
      {"no block", line(-1, 1, 100, 200) + line(-1, 2, 230, 340) + line(-1, 3, 388, 480),
       {100, 110, 92}},
      {"two lines", line(2, 1, 100, 160) + line(2, 2, 140, 220), {60, 80}},
  };
  for (const Case& c : cases) {
    g_calls.clear();
    g_scaling = 100;
    PlaceOcrTextLayer(Recorder(), nullptr, Document(c.words), 0, false, 72, 72, 1000);
    std::vector<double> sizes;
    for (const Call& font : Named("setfont")) sizes.push_back(font.numbers[1]);
    EXPECT_EQ(sizes, c.sizes) << c.name;
  }
}

// A line of a crooked page (slope 0.04, 72 dpi): six words 100 points
// apart, each baseline 4 points lower than the one before. Each word box is
// 22 high, 1.6 of it the slope's across the word's 40: size 20.4. The words
// lie level in runs whose baselines (where each word's middle stands, 0.8
// below its left end) lie at most 0.45 of the size (9.18) apart: the
// first three (0, 4, 8 below the first) on their middle, 4 below, the
// last three (12, 16, 20) on 16 below. Each word stays within a quarter of
// the size of its own baseline, and no run is a word long.
TEST(FittedGeometry, WordsOfACrookedLineLieLevelInRuns) {
  std::string words;
  for (int i = 0; i < 6; ++i) {
    const int left = 100 + 100 * i, base = 500 + 4 * i;
    words += "<Word LineId=\"0\" RegionId=\"1\" Left=\"" + std::to_string(left) + "\" Top=\"" +
             std::to_string(base - 16) + "\" Right=\"" + std::to_string(left + 40) +
             "\" Bottom=\"" + std::to_string(base + 6) + "\" Baseline=\"" +
             std::to_string(base) + "\" Slope=\"0.04\" Text=\"w" + std::to_string(i) + "\"/>";
  }
  g_calls.clear();
  g_scaling = 100;
  PlaceOcrTextLayer(Recorder(), nullptr, Document(words), 0, false, 72, 72, 1000);
  const std::vector<Call> shows = Named("show"), positions = Named("set_text_pos");
  ASSERT_EQ(shows.size(), positions.size());
  std::vector<double> wordBaselines;
  for (size_t i = 0; i < shows.size(); ++i) {
    if (shows[i].text != kBom + " ") wordBaselines.push_back(positions[i].numbers[1]);
  }
  ASSERT_EQ(wordBaselines.size(), 6u);
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_NEAR(wordBaselines[i], i < 3 ? 1000 - 504.8 : 1000 - 516.8, 1e-9) << i;
  }
  for (const Call& font : Named("setfont")) EXPECT_NEAR(font.numbers[1], 20.4, 1e-9);
}

TEST(RegionExtent, StopsAtTheFirstHigherRegion) {
  const std::vector<PlacedWord> words = {
      {1, 0, 50, 60, "a"}, {2, 0, 100, 130, "b"}, {2, 0, 90, 120, "c"},
      {3, 0, 10, 20, "d"}, {2, 0, 0, 900, "late"}};
  const RegionSpan two = RegionExtent(words, 2);
  EXPECT_EQ(two.top, 90);
  EXPECT_EQ(two.bottom, 130);
  EXPECT_EQ(two.height, 40);
  const RegionSpan none = RegionExtent(words, 0);
  EXPECT_EQ(none.top, 2147483647);
  EXPECT_EQ(none.bottom, 0);
}

TEST(BlankBetween, OnlyScriptsWithoutBlanksJoin) {
  struct Case {
    const char* word;
    const char* next;
    bool blank;
  };
  for (const Case& c : {Case{"开发", "环境", false}, Case{"日本語の", "テキスト", false},
                        Case{"中文", "。", false}, Case{"（注", "）", false},
                        Case{"한국어", "텍스트", true}, Case{"Hello", "world", true},
                        Case{"Привет", "мир", true}, Case{"使用", "Tesseract", true},
                        Case{"Tesseract", "识别", true}, Case{"a", "", false}}) {
    EXPECT_EQ(BlankBetween(c.word, c.next), c.blank) << c.word << " " << c.next;
  }
}

// ---- The fitted placement on real PDFs.

const std::string kLibrary = std::string(PIXDOC_BIN_DIR) + "/pdflib.so";
constexpr int kDpi = 300;
constexpr int kPageWidthPx = 2480, kPageHeightPx = 3508;
constexpr int kPageHeightPt = 842;  // 3508 / 300 * 72, rounded

struct Box {
  std::string text;
  PixelRect rect;
};

// Words of lines as a recogniser reports them at 300 dpi: each line a
// region, boxes a little off the font's own widths.
std::vector<Box> LineBoxes(const std::vector<std::vector<std::string>>& lines, bool cjk) {
  std::vector<Box> boxes;
  int top = 300;
  for (const auto& line : lines) {
    int x = 200;
    for (size_t i = 0; i < line.size(); ++i) {
      // Characters as a recogniser of 12 pt text at 300 dpi sees them: an
      // ideograph about 50 px wide, a Latin letter about 26 px.
      int chars = 0;
      for (unsigned char c : line[i]) chars += (c & 0xC0) != 0x80;
      const int width = chars * (cjk ? 50 : 26) + int(i % 3) * 7;
      boxes.push_back({line[i], {x, top + int(i % 2) * 4, x + width, top + 52 - int(i % 2) * 3}});
      x += width + (cjk ? 4 : 22);
    }
    top += 90;
  }
  return boxes;
}

LayoutDocument LayoutOf(const std::vector<Box>& boxes, int firstRegion,
                        const std::vector<size_t>& lineLengths) {
  PageRecognition page;
  page.imageWidth = kPageWidthPx;
  page.imageHeight = kPageHeightPx;
  page.box = {0, 0, kPageWidthPx, kPageHeightPx};
  page.textReported = true;
  size_t i = 0;
  for (size_t line = 0; line < lineLengths.size(); ++line) {
    for (size_t k = 0; k < lineLengths[line]; ++k, ++i) {
      const int region = int(line) + firstRegion;
      page.words.push_back({int(line), region, boxes[i].text, boxes[i].rect});
    }
  }
  LayoutDocument document;
  (void)WriteLayout(document, page);
  return document;
}

std::string WritePdf(const ScratchFolder& dir, const std::string& name,
                     const LayoutDocument& document, std::uint8_t language, bool red) {
  LoadPdfLib(kLibrary);
  const PdfEntryPoints& api = PdfApi();
  const std::string pdf = dir.File(name);
  PdfHandle p = api.PDF_new();
  api.PDF_set_parameter(p, "errorpolicy", "return");
  PdfBeginDocument(p, pdf, nullptr);
  api.PDF_begin_page_ext(p, 595, kPageHeightPt, nullptr);
  try {
    PlaceOcrTextLayer(p, document, language, red, kDpi, kDpi, kPageHeightPt);
  } catch (...) {
    PdfDelete(p);
    throw;
  }
  api.PDF_end_page_ext(p, nullptr);
  const int ended = api.PDF_end_document(p, nullptr);
  const std::string error = ended == -1 ? PdfErrorText(p) : "";
  PdfDelete(p);
  EXPECT_EQ(error, "");
  return pdf;
}

using pixdoc::testing::NonEmptyLines;

struct BoxedWord {
  std::string text;
  double xMin = 0, xMax = 0;
};

std::vector<BoxedWord> PopplerWords(const std::string& pdf) {
  const std::string out = RunTool({"pdftotext", "-bbox", pdf, "-"}).out;
  static const std::regex word(
      R"re(<word xMin="([-0-9.]+)" yMin="[-0-9.]+" xMax="([-0-9.]+)" yMax="[-0-9.]+">)re"
      R"re(([^<]*)</word>)re");
  std::vector<BoxedWord> words;
  for (std::sregex_iterator it(out.begin(), out.end(), word), end; it != end; ++it) {
    words.push_back({(*it)[3].str(), std::stod((*it)[1].str()), std::stod((*it)[2].str())});
  }
  return words;
}

double HorizontalOverlap(double a0, double a1, double b0, double b1) {
  const double common = std::min(a1, b1) - std::max(a0, b0);
  return std::max(common, 0.0) / std::max(a1 - a0, b1 - b0);
}

struct PageCase {
  const char* name;
  std::uint8_t language;
  bool cjk;
  std::vector<std::vector<std::string>> lines;
};

class FittedPlacement : public ::testing::TestWithParam<PageCase> {
 protected:
  void TearDown() override { FreePdfLib(); }
};

TEST_P(FittedPlacement, ExtractorsGiveTheLinesAndBoxesSitOnTheWords) {
  PIXDOC_REQUIRE_TOOLS("pdftotext", "mutool", "qpdf");
  const PageCase& c = GetParam();
  const std::vector<Box> boxes = LineBoxes(c.lines, c.cjk);
  std::vector<size_t> lengths;
  std::vector<std::string> expected;
  for (const auto& line : c.lines) {
    lengths.push_back(line.size());
    std::string joined;
    for (size_t i = 0; i < line.size(); ++i) {
      if (i > 0 && BlankBetween(line[i - 1], line[i])) joined += " ";
      joined += line[i];
    }
    expected.push_back(joined);
  }
  const LayoutDocument document = LayoutOf(boxes, 1, lengths);
  ScratchFolder dir;
  std::string text[2];
  for (const bool red : {false, true}) {
    const std::string pdf =
        WritePdf(dir, red ? "red.pdf" : "invisible.pdf", document, c.language, red);
    const ToolResult check = RunTool({"qpdf", "--check", pdf});
    EXPECT_EQ(check.status, 0) << check.out << check.err;
    const std::string poppler = RunTool({"pdftotext", pdf, "-"}).out;
    EXPECT_EQ(NonEmptyLines(poppler), expected) << (red ? "red" : "invisible");
    EXPECT_EQ(NonEmptyLines(RunTool({"mutool", "draw", "-q", "-F", "txt", "-o", "-", pdf, "1"}).out),
              expected)
        << (red ? "red" : "invisible");
    text[red] = poppler;

    // Every extracted word against the recogniser's boxes it stands for (a
    // run of joined words is one extracted word), in points.
    const std::vector<BoxedWord> words = PopplerWords(pdf);
    size_t next = 0;
    for (const BoxedWord& w : words) {
      ASSERT_LT(next, boxes.size());
      std::string covered = boxes[next].text;
      const double left = boxes[next].rect.left * 72.0 / kDpi;
      size_t last = next;
      while (covered != w.text && last + 1 < boxes.size()) covered += boxes[++last].text;
      ASSERT_EQ(covered, w.text);
      const double right = boxes[last].rect.right * 72.0 / kDpi;
      EXPECT_GE(HorizontalOverlap(w.xMin, w.xMax, left, right), 0.95)
          << w.text << ": " << w.xMin << ".." << w.xMax << " vs " << left << ".." << right;
      next = last + 1;
    }
    EXPECT_EQ(next, boxes.size());
  }
  // What the operator sees in red is what a search of the invisible text finds.
  EXPECT_EQ(text[0], text[1]);
}

std::string PageName(const ::testing::TestParamInfo<PageCase>& page) { return page.param.name; }

INSTANTIATE_TEST_SUITE_P(
    Pages, FittedPlacement,
    ::testing::Values(
        PageCase{"Chinese", 0, true,
                 {{"我们", "今天", "学习", "开发", "环境", "。"},
                  {"文字", "识别", "结果", "可以", "搜索", "和", "复制"}}},
        PageCase{"English", 2, false,
                 {{"The", "quick", "brown", "fox", "jumps"},
                  {"over", "the", "lazy", "dog,", "twice."}}},
        PageCase{"Korean", 3, true, {{"한국어", "텍스트", "검색"}, {"문서를", "찾을", "수", "있다"}}}),
    PageName);

}  // namespace
}  // namespace pixdoc::ocr
