// Two-layer PDFs of pages set in vertical columns: the deployed OCR helper
// reads them with the vertical models, and the text that pdftotext and
// mutool take from the PDF must follow the columns, right to left, each top
// to bottom, with no blank between two characters.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/ocrengine/rendered_pages.h"
#include "tests/support/outside_tools.h"
#include "tests/support/private_home.h"
#include "tests/support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;
using pixdoc::testing::RunTool;
using pixdoc::testing::ToolResult;

const std::string kCli = std::string(PIXDOC_BIN_DIR) + "/pixdoc-cli";
const char* const kUMing = "/usr/share/fonts/truetype/arphic/uming.ttc";

// The longest common subsequence of the two token lists over the length of
// `truth`: 1 when `found` holds the true text in its order.
double OrderRatio(const std::vector<std::string>& truth, const std::vector<std::string>& found) {
  std::vector<int> previous(found.size() + 1, 0), current(found.size() + 1, 0);
  for (const std::string& t : truth) {
    for (std::size_t j = 0; j < found.size(); ++j) {
      current[j + 1] = t == found[j] ? previous[j] + 1 : std::max(previous[j + 1], current[j]);
    }
    std::swap(previous, current);
  }
  return truth.empty() ? 1.0 : static_cast<double>(previous.back()) / truth.size();
}

bool IsCjkLead(const std::string& text, std::size_t at) {
  // Han and kana are three-byte UTF-8 sequences from E3 81 (U+3040) to
  // E9 BF (U+9FFF).
  if (at + 2 >= text.size()) return false;
  const auto b = static_cast<unsigned char>(text[at]);
  return b >= 0xE3 && b <= 0xE9 && !(b == 0xE3 && static_cast<unsigned char>(text[at + 1]) < 0x81);
}

// Blanks between two CJK characters.
int SpacesInsideCjk(const std::string& text) {
  int count = 0;
  for (std::size_t i = 3; i + 3 < text.size(); ++i) {
    if (text[i] == ' ' && IsCjkLead(text, i - 3) && IsCjkLead(text, i + 1)) ++count;
  }
  return count;
}

class VerticalTextEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(kCli)) GTEST_SKIP() << "pixdoc-cli is not built";
    PIXDOC_REQUIRE_TOOLS("convert", "qpdf", "pdftotext", "pdffonts", "mutool");
    home_.emplace(scratch_.File("private"));
    in_ = scratch_.File("in") + "/";
    out_ = scratch_.File("out") + "/";
    logs_ = scratch_.File("logs") + "/";
    fs::create_directories(in_);
  }
  void TearDown() override { home_.reset(); }

  std::string Convert(const std::string& image, const std::string& language) {
    const ToolResult r = RunTool({kCli, "convert", image, out_, "--log-dir", logs_, "--two-layer",
                                  "--ocr-lang", language});
    EXPECT_TRUE(r.status == 0 || r.status == 1) << r.status << "\n" << r.out << r.err;
    const std::string pdf = out_ + fs::path(image).stem().string() + ".pdf";
    const ToolResult check = RunTool({"qpdf", "--check", pdf});
    EXPECT_EQ(check.status, 0) << check.out << check.err;
    return pdf;
  }

  pixdoc::testing::ScratchFolder scratch_;
  std::optional<pixdoc::testing::PrivateHome> home_;
  std::string in_, out_, logs_;
};

TEST_F(VerticalTextEndToEnd, ColumnsAreReadRightToLeftAndTopToBottom) {
  struct Case {
    const char* name;
    const char* language;  // --ocr-lang
    std::string heading;
    std::vector<std::string> columns;
    std::string caption;
  };
  const std::vector<std::string> traditional = {
      "檔案館保存了全縣記錄的每一頁", "工作人員按照姓名和日期檢索文件", "港務局的舊信件在春天已經歸檔",
      "委員會要求在五月之前提交報告"};
  const Case cases[] = {
      {"traditional", "1", "", traditional, ""},
      {"japanese", "4", "",
       {"資料館は町の記録を保管しています", "職員は名前と日付で書類を探します",
        "港の事務所の古い手紙は春に整理されました"},
       ""},
      {"mixed", "1", "港務局檔案館年度報告", traditional, "檔案館的掃描工作"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string image = in_ + c.name + ".tif";
    ASSERT_TRUE(pixdoc::testing::RenderVerticalPage(image, kUMing, c.columns, c.heading,
                                                    c.caption));
    const std::string pdf = Convert(image, c.language);
    std::string columns;
    for (const std::string& column : c.columns) columns += column + "\n";
    const std::vector<std::string> expected = pixdoc::testing::TrueTokens(columns, true);

    const ToolResult poppler = RunTool({"pdftotext", "-enc", "UTF-8", pdf, "-"});
    ASSERT_EQ(poppler.status, 0) << poppler.err;
    const ToolResult mupdf = RunTool({"mutool", "draw", "-q", "-F", "txt", pdf});
    ASSERT_EQ(mupdf.status, 0) << mupdf.err;
    for (const ToolResult* tool : {&poppler, &mupdf}) {
      const std::string& text = tool->out;
      const std::vector<std::string> found = pixdoc::testing::TrueTokens(text, true);
      const bool mixed = !c.heading.empty();
      if (!mixed || tool == &mupdf) {
        EXPECT_GE(OrderRatio(expected, found), 0.9) << text;
      } else {
        // Where a page holds horizontal lines too, pdftotext orders the
        // columns by rules of its own (left to right on this small page,
        // right to left on a page of twelve columns): each column must
        // still read top to bottom.
        for (const std::string& column : c.columns) {
          EXPECT_GE(OrderRatio(pixdoc::testing::TrueTokens(column, true), found), 0.8)
              << column << "\n" << text;
        }
      }
      EXPECT_EQ(SpacesInsideCjk(text), 0) << text;
      // The horizontal lines around the columns are read as lines. Where
      // they stand in the text is the extractor's choice: pdftotext puts
      // the lines of the page's main direction first.
      for (const std::string& line : {c.heading, c.caption}) {
        const std::vector<std::string> words = pixdoc::testing::TrueTokens(line, true);
        EXPECT_GE(OrderRatio(words, found), 0.8) << line << "\n" << text;
      }
    }

    // The columns are vertical text of their own font.
    const ToolResult fonts = RunTool({"pdffonts", pdf});
    EXPECT_NE(fonts.out.find("Identity-V"), std::string::npos) << fonts.out;
  }
}

TEST_F(VerticalTextEndToEnd, AHorizontalPageHasNoVerticalText) {
  const std::string image = in_ + "horizontal.tif";
  ASSERT_TRUE(pixdoc::testing::RenderPage(
      image, kUMing, {"檔案館保存了全縣記錄的每一頁", "工作人員按照姓名和日期檢索文件"}));
  const std::string pdf = Convert(image, "1");
  const ToolResult fonts = RunTool({"pdffonts", pdf});
  EXPECT_EQ(fonts.out.find("Identity-V"), std::string::npos) << fonts.out;
  EXPECT_NE(fonts.out.find("Identity-H"), std::string::npos) << fonts.out;
  const ToolResult text = RunTool({"pdftotext", "-enc", "UTF-8", pdf, "-"});
  // Read along the lines, as before.
  EXPECT_NE(text.out.find("檔案館保存了全縣記錄"), std::string::npos) << text.out;
}

}  // namespace
