// Recognition of rendered pages: the words come back with their true text,
// one region per text line in reading order, boxes on the page, and the
// blanks between words as the script has them.
#include <gtest/gtest.h>

#include <leptonica/allheaders.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/imaging/pix_ptr.h"
#include "platform/ocrengine/ocr_document.h"
#include "tests/ocrengine/rendered_pages.h"
#include "tests/support/outside_tools.h"
#include "tests/support/scratch_folder.h"

namespace pixdoc::ocrengine {
namespace {

using testing::RenderPage;
using testing::ScratchFolder;

enum class Blanks { BetweenWords, NoneInsideLine, Either };

struct PageCase {
  const char* name;
  int languageId;
  const char* font;
  std::vector<std::string> lines;
  bool perCharacter;  // recall counted in characters (Chinese)
  Blanks blanks;
};

const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
const char* const kUMing = "/usr/share/fonts/truetype/arphic/uming.ttc";
const char* const kUnBatang = "/usr/share/fonts/truetype/unfonts-core/UnBatang.ttf";

// Korean is here for the segmentation: automatic layout analysis takes most
// of a short Korean page for pictures, and the page must still be read whole.
const std::vector<PageCase>& Cases() {
  static const std::vector<PageCase> cases{
      {"English", 9, kDejaVu,
       {"The archive keeps every scanned page of the county records.",
        "Operators search the documents by name, date and place.",
        "Old letters from the harbour office were filed in the spring."},
       false, Blanks::BetweenWords},
      {"SimplifiedChinese", 2052, kUMing,
       {"档案馆保存了全县记录的每一页扫描件。", "工作人员按照姓名、日期和地点检索文件。",
        "港务局的旧信件在春天已经归档完毕。"},
       true, Blanks::NoneInsideLine},
      {"Korean", 18, kUnBatang,
       {"기록 보관소는 군청 기록의 모든 쪽을 보관합니다.",
        "직원들은 이름과 날짜와 장소로 문서를 찾습니다.",
        "각 쪽의 깨끗한 사본은 원본 옆에 보관됩니다.",
        "항구 사무소의 오래된 편지는 봄에 정리되었습니다."},
       false, Blanks::Either},
  };
  return cases;
}

class RecognitionTest : public ::testing::TestWithParam<PageCase> {};

// The words as a reader sees them: the recogniser may cut a Korean word into
// pieces with no blank between them, so the pieces join again.
std::vector<std::string> FoundTokens(const OcrLayout& layout, bool perCharacter) {
  std::string joined;
  int region = -1;
  for (const OcrWord& word : layout.words) {
    if (word.regionId != region || word.blanksBefore > 0) joined += " ";
    joined += word.text;
    region = word.regionId;
  }
  return testing::TrueTokens(joined, perCharacter);
}

TEST_P(RecognitionTest, ReadsTheWordsLineByLineInReadingOrder) {
  PIXDOC_REQUIRE_TOOLS("convert");
  const PageCase& page = GetParam();
  ScratchFolder scratch;
  const std::string path = scratch.File("page.tif");
  ASSERT_TRUE(RenderPage(path, page.font, page.lines));

  OcrDocument document = OcrDocument::Create(path);
  ASSERT_EQ(document.ImageCount(), 1);
  OcrImage& image = document.Image(0);
  ASSERT_EQ(image.Ocr(page.languageId), OcrOutcome::Recognised);
  const OcrLayout& layout = image.Layout();

  std::string truth;
  for (const std::string& line : page.lines) truth += line + "\n";
  EXPECT_GE(testing::Recall(testing::TrueTokens(truth, page.perCharacter),
                            FoundTokens(layout, page.perCharacter)),
            0.9)
      << layout.text;
  EXPECT_FALSE(layout.text.empty());
  EXPECT_GT(layout.NumChars(), 0);

  // One region per line, numbered from 0 upwards without gaps; the line id
  // (the block) never goes back.
  ASSERT_FALSE(layout.words.empty());
  EXPECT_EQ(layout.words.front().regionId, 0);
  EXPECT_EQ(layout.words.back().regionId, static_cast<int>(page.lines.size()) - 1) << layout.text;
  int lineBlanks = 0;
  int sameLineWords = 0;
  for (std::size_t i = 0; i < layout.words.size(); ++i) {
    const OcrWord& word = layout.words[i];
    EXPECT_FALSE(word.text.empty());
    EXPECT_LE(0, word.rect.left);
    EXPECT_LT(word.rect.left, word.rect.right);
    EXPECT_LE(word.rect.right, image.Width());
    EXPECT_LE(0, word.rect.top);
    EXPECT_LT(word.rect.top, word.rect.bottom);
    EXPECT_LE(word.rect.bottom, image.Height());
    if (i == 0) continue;
    const OcrWord& before = layout.words[i - 1];
    ASSERT_TRUE(word.regionId == before.regionId || word.regionId == before.regionId + 1);
    EXPECT_GE(word.lineId, before.lineId);
    if (word.regionId == before.regionId) {
      // Left to right along the line, side by side.
      EXPECT_GE(word.rect.left, before.rect.right - 2) << before.text << " " << word.text;
      EXPECT_LT(word.rect.top, before.rect.bottom);
      EXPECT_GT(word.rect.bottom, before.rect.top);
      ++sameLineWords;
      if (word.blanksBefore > 0) ++lineBlanks;
    } else {
      // The next line lies below the whole of the one before.
      EXPECT_EQ(word.blanksBefore, 0);
      EXPECT_GT((word.rect.top + word.rect.bottom) / 2, before.rect.bottom) << word.text;
    }
  }
  ASSERT_GT(sameLineWords, 0);
  if (page.blanks == Blanks::BetweenWords) {
    EXPECT_EQ(lineBlanks, sameLineWords);
  }
  // Chinese words follow each other without blanks; allow a stray one.
  if (page.blanks == Blanks::NoneInsideLine) {
    EXPECT_LE(lineBlanks * 10, sameLineWords);
  }
}

INSTANTIATE_TEST_SUITE_P(Pages, RecognitionTest, ::testing::ValuesIn(Cases()),
                         [](const auto& pageCase) { return std::string(pageCase.param.name); });

// Layout analysis alone, without the second reading of a page it left in
// part unread, finds every line of a Korean page: with the engine's
// defaults it took this page for vertical text and read none of its words,
// and every Korean page was read twice.
TEST(KoreanLayout, LayoutAnalysisAloneReadsEveryLine) {
  PIXDOC_REQUIRE_TOOLS("convert");
  const PageCase& korean = Cases()[2];
  ASSERT_EQ(korean.languageId, 18);
  ScratchFolder scratch;
  const std::string path = scratch.File("page.tif");
  ASSERT_TRUE(RenderPage(path, korean.font, korean.lines));

  OcrDocument document = OcrDocument::Create(path);
  OcrImage& image = document.Image(0);
  ASSERT_EQ(image.Ocr(korean.languageId, Segmentation::Automatic), OcrOutcome::Recognised);
  const OcrLayout& layout = image.Layout();
  std::string truth;
  for (const std::string& line : korean.lines) truth += line + "\n";
  EXPECT_GE(testing::Recall(testing::TrueTokens(truth, false), FoundTokens(layout, false)), 0.9)
      << layout.text;
  ASSERT_FALSE(layout.words.empty());
  EXPECT_EQ(layout.words.back().regionId, static_cast<int>(korean.lines.size()) - 1)
      << layout.text;
  EXPECT_TRUE(layout.verticalBlocks.empty());
}

// The footnote of a scanned article page (300 dpi, small italic print): the
// recogniser's boxes of some words take in ink of the next line and are
// twice as high as their line. Each word is kept to its own line's band, so
// that no word reaches down into the middle of the next line, where the
// text layer would set the two lines on one baseline.
TEST(ScannedRecognition, WordBoxesStayWithinTheirLine) {
  ScratchFolder scratch;
  const std::string page = std::string(PIXDOC_SOURCE_DIR) + "/tests/data/real_scans/feyn.tif";
  imaging::PixPtr whole(pixRead(page.c_str()));
  ASSERT_TRUE(whole);
  BOX* box = boxCreate(100, 2790, 1000, 330);
  imaging::PixPtr footnote(pixClipRectangle(whole.get(), box, nullptr));
  boxDestroy(&box);
  ASSERT_TRUE(footnote);
  const std::string path = scratch.File("footnote.tif");
  ASSERT_EQ(pixWriteTiff(path.c_str(), footnote.get(), IFF_TIFF_G4, "w"), 0);

  OcrDocument document = OcrDocument::Create(path);
  OcrImage& image = document.Image(0);
  ASSERT_EQ(image.Ocr(9), OcrOutcome::Recognised);
  const std::vector<OcrWord>& words = image.Layout().words;
  ASSERT_GE(words.size(), 40U);
  ASSERT_GE(words.back().regionId, 5);
  for (const OcrWord& word : words) {
    // The middle of the next line: halfway between its median top and bottom.
    std::vector<int> middles;
    for (const OcrWord& other : words) {
      if (other.regionId == word.regionId + 1) {
        middles.push_back((other.rect.top + other.rect.bottom) / 2);
      }
    }
    if (middles.empty()) continue;
    std::nth_element(middles.begin(), middles.begin() + middles.size() / 2, middles.end());
    EXPECT_LT(word.rect.bottom, middles[middles.size() / 2])
        << word.text << " " << word.rect.top << ".." << word.rect.bottom;
  }
}

void ExpectHeadingColumnsCaption(const std::string& path, const std::string& caption);

// A page of vertical columns with a horizontal heading above them and a
// caption below: the heading's words come first, then the columns, then the
// caption's, so the page text reads as the page does.
TEST(VerticalLayout, TheHeadingComesFirstAndTheCaptionLast) {
  PIXDOC_REQUIRE_TOOLS("convert");
  ScratchFolder scratch;
  const std::vector<std::string> four = {"檔案館保存了全縣記錄的每一頁",
                                         "工作人員按照姓名和日期檢索文件",
                                         "港務局的舊信件在春天已經歸檔",
                                         "委員會要求在五月之前提交報告"};
  // Twelve columns under a heading in larger type: read with the columns
  // beside it, the heading fell apart into fragments of other characters.
  const std::vector<std::string> six = {
      "檔案館保存了全縣記錄的每一頁掃描件。", "工作人員按照姓名、日期和地點檢索文件。",
      "每一頁的清晰副本都存放在原始掃描件旁邊。", "港務局的舊信件在春天已經歸檔完畢。",
      "委員會要求在五月之前提交受損卷冊的報告。", "每個資料夾按歸檔順序保存一年的頁面。"};
  std::vector<std::string> twelve = six;
  twelve.insert(twelve.end(), six.begin(), six.end());
  // A caption led by a label ("圖一："), which the recogniser reads as a
  // block of its own after the caption's text: the label comes first.
  const struct {
    const char* name;
    const std::vector<std::string>& columns;
    int headingPoints;
    const char* caption;
  } pages[] = {{"four", four, 12, "檔案館的掃描工作"},
               {"twelve", twelve, 18, "檔案館的掃描工作"},
               {"labelled", twelve, 18, "圖一：檔案館的掃描工作"}};
  for (const auto& page : pages) {
    SCOPED_TRACE(page.name);
    const std::string path = scratch.File(std::string(page.name) + ".tif");
    ASSERT_TRUE(testing::RenderVerticalPage(path, kUMing, page.columns, "港務局檔案館年度報告",
                                            page.caption, page.headingPoints));
    ExpectHeadingColumnsCaption(path, page.caption);
  }
}

// Recognises the page at `path` (Traditional Chinese): its heading comes
// first and whole, then the columns, then the caption, whole but for its
// punctuation.
void ExpectHeadingColumnsCaption(const std::string& path, const std::string& caption) {
  OcrDocument document = OcrDocument::Create(path);
  OcrImage& image = document.Image(0);
  ASSERT_EQ(image.Ocr(1028), OcrOutcome::Recognised);
  const std::vector<OcrWord>& words = image.Layout().words;
  const auto firstColumn = std::find_if(words.begin(), words.end(),
                                        [](const OcrWord& word) { return word.vertical; });
  ASSERT_NE(firstColumn, words.end()) << image.Layout().text;
  int top = image.Height(), bottom = 0;
  for (const OcrWord& word : words) {
    if (!word.vertical) continue;
    top = std::min(top, word.rect.top);
    bottom = std::max(bottom, word.rect.bottom);
  }
  int before = 0, after = 0;
  std::string heading, captionRead;
  bool columnsSeen = false, columnsEnded = false;
  for (const OcrWord& word : words) {
    const int middle = (word.rect.top + word.rect.bottom) / 2;
    if (word.vertical) {
      EXPECT_FALSE(columnsEnded) << "a line between the columns: " << word.text;
      columnsSeen = true;
      continue;
    }
    if (!columnsSeen) {
      EXPECT_LT(middle, top) << "before the columns, not above them: " << word.text;
      heading += word.text;
      ++before;
    } else {
      columnsEnded = true;
      EXPECT_GT(middle, bottom) << "after the columns, not below them: " << word.text;
      captionRead += word.text;
      ++after;
    }
  }
  EXPECT_GT(before, 0) << image.Layout().text;
  EXPECT_GT(after, 0) << image.Layout().text;
  // The heading whole, in one line, not fragments of other characters.
  EXPECT_EQ(heading, "港務局檔案館年度報告") << image.Layout().text;
  const auto withoutColons = [](std::string text) {
    for (const std::string colon : {"：", ":"}) {
      for (std::size_t at; (at = text.find(colon)) != std::string::npos;) text.erase(at, colon.size());
    }
    return text;
  };
  EXPECT_EQ(withoutColons(captionRead), withoutColons(caption)) << image.Layout().text;
}

// A single column of vertical Chinese, as on a book's spine or in a narrow
// form field, is read with the vertical model at every resolution it may be
// stated at (layout analysis sees each character alone, or fragments of
// them, and the horizontal model reads unrelated characters); a narrow
// column of short horizontal lines stays horizontal.
TEST(VerticalLayout, ASingleColumnIsReadDownwards) {
  PIXDOC_REQUIRE_TOOLS("convert");
  ScratchFolder scratch;
  const std::string text =
      "档案馆保存了全县记录的每一页扫描件工作人员按照姓名日期和地点检索文件"
      "每一页的清晰副本都存放在原始扫描件旁边港务局的旧信件在春天已经归档完毕";
  const std::string column = scratch.File("column.tif");
  ASSERT_TRUE(testing::RenderVerticalPage(column, kUMing, {text}));
  const struct {
    const char* name;
    std::vector<std::string> finish;  // ImageMagick options for the variant
  } variants[] = {
      {"300dpi", {}},
      {"96dpi", {"-units", "PixelsPerInch", "-density", "96"}},
      {"none", {"-units", "Undefined", "-density", "0"}},
      {"150dpi", {"-resize", "50%", "-threshold", "50%", "-type", "bilevel", "-units",
                  "PixelsPerInch", "-density", "150"}},
  };
  for (const auto& variant : variants) {
    SCOPED_TRACE(variant.name);
    const std::string path = scratch.File(std::string(variant.name) + ".tif");
    std::vector<std::string> args = {"convert", column};
    args.insert(args.end(), variant.finish.begin(), variant.finish.end());
    args.insert(args.end(), {"-compress", "group4", path});
    ASSERT_EQ(testing::RunTool(args).status, 0);
    OcrDocument document = OcrDocument::Create(path);
    OcrImage& image = document.Image(0);
    ASSERT_EQ(image.Ocr(2052), OcrOutcome::Recognised);
    const OcrLayout& layout = image.Layout();
    EXPECT_TRUE(std::all_of(layout.words.begin(), layout.words.end(),
                            [](const OcrWord& word) { return word.vertical; }))
        << layout.text;
    EXPECT_GE(testing::Recall(testing::TrueTokens(text, true), FoundTokens(layout, true)), 0.7)
        << layout.text;
  }

  const std::vector<std::string> lines = {"档案馆藏", "全县记录", "每页扫描", "工作人员",
                                          "姓名日期", "地点检索", "清晰副本", "原始扫描",
                                          "港务旧信", "春天归档", "委员要求", "五月报告"};
  std::string truth;
  for (const std::string& line : lines) truth += line + "\n";
  truth += truth;
  // As narrow as its lines and more than four times as tall.
  const std::string narrow = scratch.File("narrow.tif");
  ASSERT_EQ(testing::RunTool({"convert", "-units", "PixelsPerInch", "-density", "300", "-font",
                              kUMing, "-pointsize", "12", "label:" + truth, "-bordercolor",
                              "white", "-border", "30", "-threshold", "50%", "-type", "bilevel",
                              "-compress", "group4", narrow})
                .status,
            0);
  OcrDocument document = OcrDocument::Create(narrow);
  OcrImage& image = document.Image(0);
  ASSERT_EQ(image.Ocr(2052), OcrOutcome::Recognised);
  const OcrLayout& layout = image.Layout();
  EXPECT_TRUE(std::none_of(layout.words.begin(), layout.words.end(),
                           [](const OcrWord& word) { return word.vertical; }))
      << layout.text;
  EXPECT_GE(testing::Recall(testing::TrueTokens(truth, true), FoundTokens(layout, true)), 0.9)
      << layout.text;
}

// A page of two or three vertical columns, which layout analysis reads row
// by row across them (a character of each column to a line) without
// finding a vertical block, is read column by column, right to left.
TEST(VerticalLayout, AFewColumnsAreReadColumnByColumn) {
  PIXDOC_REQUIRE_TOOLS("convert");
  ScratchFolder scratch;
  const std::vector<std::string> columns = {"檔案館保存了全縣記錄的每一頁掃描件",
                                            "工作人員按照姓名日期和地點檢索文件",
                                            "每一頁的清晰副本都存放在原始掃描件旁邊"};
  for (const std::size_t count : {2u, 3u}) {
    SCOPED_TRACE(count);
    const std::vector<std::string> page(columns.begin(), columns.begin() + count);
    const std::string path = scratch.File("columns" + std::to_string(count) + ".tif");
    ASSERT_TRUE(testing::RenderVerticalPage(path, kUMing, page));
    OcrDocument document = OcrDocument::Create(path);
    OcrImage& image = document.Image(0);
    ASSERT_EQ(image.Ocr(1028), OcrOutcome::Recognised);
    const OcrLayout& layout = image.Layout();
    EXPECT_TRUE(std::all_of(layout.words.begin(), layout.words.end(),
                            [](const OcrWord& word) { return word.vertical; }))
        << layout.text;
    std::string truth;
    for (const std::string& column : page) truth += column + "\n";
    const std::vector<std::string> found = FoundTokens(layout, true);
    // The vertical model's own reading of these pages (the tesseract
    // command, one vertical block) misreads 2 and 6 characters.
    EXPECT_GE(testing::Recall(testing::TrueTokens(truth, true), found), 0.85) << layout.text;
    // Column by column: the first characters of each column come in order.
    std::string joined;
    for (const std::string& point : found) joined += point;
    std::size_t last = 0;
    for (const std::string& column : page) {
      const std::size_t at = joined.find(column.substr(0, 6), last);  // two characters
      EXPECT_NE(at, std::string::npos) << column << "\n" << layout.text;
      if (at != std::string::npos) last = at;
    }
  }
}

}  // namespace
}  // namespace pixdoc::ocrengine
