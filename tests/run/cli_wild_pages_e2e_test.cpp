// The decisions pixdoc-cli takes on its own for a page (turn it, read it
// with the vertical model) on real pages that made them go wrong, from
// tests/data/wild_pages (corpus.tsv names them; only pages of its tuning
// set): a spread of two pages of horizontal Japanese with a dark band down
// the gutter, which was read as vertical columns; a Japanese woodblock print
// with frames and rules between its columns, which was read with the
// horizontal model; and a page fed upside down. Judged by pdftotext and
// pdfinfo against the plain tesseract command's reading of the same file.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "tests/ocrengine/rendered_pages.h"
#include "tests/support/file_contents.h"
#include "tests/support/outside_tools.h"
#include "tests/support/private_home.h"
#include "tests/support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;
using pixdoc::testing::ReadFile;
using pixdoc::testing::Recall;
using pixdoc::testing::RunTool;
using pixdoc::testing::ToolResult;
using pixdoc::testing::TrueTokens;

const std::string kCli = std::string(PIXDOC_BIN_DIR) + "/pixdoc-cli";
const std::string kPages = std::string(PIXDOC_SOURCE_DIR) + "/tests/data/wild_pages/";

// Each character of `text` (blanks and punctuation dropped) with the one
// after it: a text read in the wrong order keeps its characters and loses
// these pairs.
std::vector<std::string> CharacterPairs(const std::string& text) {
  const std::vector<std::string> characters = TrueTokens(text, true);
  std::vector<std::string> pairs;
  for (std::size_t i = 0; i + 1 < characters.size(); ++i) {
    pairs.push_back(characters[i] + characters[i + 1]);
  }
  return pairs;
}

class WildPagesEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(kCli)) GTEST_SKIP() << "pixdoc-cli is not built";
    if (!fs::exists(kPages + "corpus.tsv")) GTEST_SKIP() << "no wild-page corpus in " << kPages;
    PIXDOC_REQUIRE_TOOLS("pdfinfo", "pdftotext", "tesseract");
    home_.emplace(scratch_.File("private"));
  }
  void TearDown() override { home_.reset(); }

  // Converts the pages `names` of the corpus, copied into a folder of their
  // own, with a text layer in language `code`; returns the output folder.
  std::string Convert(const std::vector<std::string>& names, const std::string& code) {
    const std::string in = scratch_.File("in_" + code) + "/";
    const std::string out = scratch_.File("out_" + code) + "/";
    fs::create_directories(in);
    for (const std::string& name : names) fs::copy_file(kPages + name, in + name);
    const ToolResult r =
        RunTool({kCli, "convert", in, out, "--two-layer", "--ocr-lang", code, "--masks",
                 "*.jpg,*.png", "--log-dir", scratch_.File("logs_" + code), "-j", "2"});
    EXPECT_TRUE(r.status == 0 || r.status == 1) << r.status << "\n" << r.out << r.err;
    return out;
  }

  static std::string PdfText(const std::string& pdf) {
    return RunTool({"pdftotext", "-enc", "UTF-8", pdf, "-"}).out;
  }

  static int PageRotation(const std::string& pdf) {
    const ToolResult r = RunTool({"pdfinfo", pdf});
    std::smatch m;
    if (!std::regex_search(r.out, m, std::regex(R"(Page rot:\s+(\d+))"))) return -1;
    return std::stoi(m[1].str());
  }

  // The plain tesseract command's reading of the corpus page `name`.
  static std::string EngineReading(const std::string& name, const std::string& model) {
    return RunTool({"tesseract", kPages + name, "-", "-l", model}).out;
  }

  pixdoc::testing::ScratchFolder scratch_;
  std::optional<pixdoc::testing::PrivateHome> home_;
};

// A spread of horizontal text stays horizontal (its lines keep their
// order), and a woodblock print whose columns stand between rules and
// frames is read in columns, with at least most of what the vertical model
// reads of it alone (read with the horizontal model: 0.39 of it).
TEST_F(WildPagesEndToEnd, VerticalTextIsReadWhereItIsAndOnlyThere) {
  const std::string spread = "ndl-1029114_6.jpg", woodblock = "ndl-2568591_16.jpg";
  const std::string out = Convert({spread, woodblock}, "4");
  {
    SCOPED_TRACE(spread);
    const std::string text = PdfText(out + "ndl-1029114_6.pdf");
    const std::string engine = EngineReading(spread, "jpn");
    EXPECT_GE(Recall(TrueTokens(engine, true), TrueTokens(text, true)), 0.95) << text;
    EXPECT_GE(Recall(CharacterPairs(engine), CharacterPairs(text)), 0.85) << text;
  }
  {
    SCOPED_TRACE(woodblock);
    const std::string text = PdfText(out + "ndl-2568591_16.pdf");
    const std::string engine = EngineReading(woodblock, "jpn_vert");
    EXPECT_GE(Recall(TrueTokens(engine, true), TrueTokens(text, true)), 0.75) << text;
  }
}

// A page fed upside down is shown upright and reads as its true text.
TEST_F(WildPagesEndToEnd, APageFedUpsideDownIsTurned) {
  const std::string page = "tess-phototest-rotated-180.png";
  const std::string out = Convert({page}, "2");
  const std::string pdf = out + "tess-phototest-rotated-180.pdf";
  EXPECT_EQ(PageRotation(pdf), 180);
  const std::string truth = ReadFile(kPages + "truth/tess-phototest-rotated-180.txt");
  EXPECT_GE(Recall(TrueTokens(truth, false), TrueTokens(PdfText(pdf), false)), 0.95);
}

}  // namespace
