// Two-layer PDFs of real scans (tests/data/real_scans: article pages in two
// columns, one with a small-print italic footnote, one whose resolution tag
// is four times too high; a page of ruled tables; a ruled form; a short
// letter-like text; grey and colour pages, faded, on a dark ground, with
// coloured print, also as palette, CMYK and grey files) through pixdoc-cli, judged against Tesseract's own
// reading of the same image (`tesseract page.tif out`): pdftotext, what
// search indexers read, must give back its words, each word on its own.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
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

const std::string kCli = std::string(PIXDOC_BIN_DIR) + "/pixdoc-cli";
const std::string kPages = std::string(PIXDOC_SOURCE_DIR) + "/tests/data/real_scans/";

// The blank-separated words of `text`. A word broken at the end of a line
// with a hyphen, the next line following at once, is one word without the
// hyphen, as pdftotext joins it; both texts are read alike.
std::vector<std::string> Words(const std::string& text) {
  std::vector<std::vector<std::string>> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    lines.emplace_back();
    for (std::string word; words >> word;) lines.back().push_back(word);
  }
  std::vector<std::string> out;
  bool broken = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::vector<std::string>& line = lines[i];
    if (line.empty()) {
      broken = false;
      continue;
    }
    std::size_t first = 0;
    if (broken) {
      out.back().pop_back();
      out.back() += line[0];
      first = 1;
    }
    out.insert(out.end(), line.begin() + static_cast<std::ptrdiff_t>(first), line.end());
    const bool follows = i + 1 < lines.size() && !lines[i + 1].empty();
    broken = follows && out.back().size() > 1 && out.back().back() == '-';
  }
  return out;
}

// Found words that are two consecutive reference words written together
// ("ofthe" for "of" "the") and not a reference word themselves.
std::vector<std::string> GluedPairs(const std::vector<std::string>& reference,
                                    const std::vector<std::string>& found) {
  const std::set<std::string> single(reference.begin(), reference.end());
  std::set<std::string> pairs;
  for (std::size_t i = 0; i + 1 < reference.size(); ++i) {
    pairs.insert(reference[i] + reference[i + 1]);
  }
  std::vector<std::string> glued;
  for (const std::string& w : found) {
    if (pairs.count(w) != 0 && single.count(w) == 0) glued.push_back(w);
  }
  return glued;
}

TEST(WordComparison, HyphenatedLineEndsJoinAndGluedPairsAreFound) {
  EXPECT_EQ(Words("a weath-\nered b\n\nEpi-\n\nbut -\nx"),
            (std::vector<std::string>{"a", "weathered", "b", "Epi-", "but", "-", "x"}));
  const std::vector<std::string> reference = {"editor", "of", "the", "book", "of"};
  EXPECT_EQ(GluedPairs(reference, {"editorof", "the", "bookof", "of"}),
            (std::vector<std::string>{"editorof", "bookof"}));
}

struct ScanCase {
  const char* file;  // in tests/data/real_scans
  const char* kind;
  // The resolution Tesseract's command is told for the reference reading;
  // 0 for the image's own. A page whose tag does not fit its print is read
  // at the resolution of its print: told the tag, the command's layout
  // analysis cuts the columns into fragments and misreads a third of the
  // words, which no sound reading gives back.
  int referenceDpi = 0;
  // The share of the reference words pdftotext must give back. On the page
  // whose byline and pull quote straddle the gutter, poppler takes both
  // columns into one block and joins a word hyphenated at the end of a
  // line of one column with a word of the other ("classiof"); mutool reads
  // every word there.
  double minRecall = 0.98;
  // A page made from the file by ImageMagick's convert (these options, then
  // the output name with its format prefix), to read in place of the file:
  // the same real page as a palette, CMYK or grey image. Empty: the file.
  std::vector<std::string> convertTo = {};
};

void PrintTo(const ScanCase& scan, std::ostream* os) { *os << scan.file; }

class RealScanText : public ::testing::TestWithParam<ScanCase> {
 protected:
  void SetUp() override {
    if (!fs::exists(kCli)) GTEST_SKIP() << "pixdoc-cli is not built";
    PIXDOC_REQUIRE_TOOLS("tesseract", "pdftotext", "mutool", "qpdf");
    home_.emplace(scratch_.File("private"));
  }
  void TearDown() override { home_.reset(); }

  pixdoc::testing::ScratchFolder scratch_;
  std::optional<pixdoc::testing::PrivateHome> home_;
};

TEST_P(RealScanText, PdftotextGivesBackTesseractsWordsEachOnItsOwn) {
  std::string image = kPages + GetParam().file;
  if (!GetParam().convertTo.empty()) {
    PIXDOC_REQUIRE_TOOLS("convert");
    std::vector<std::string> command = {"convert", image};
    command.insert(command.end(), GetParam().convertTo.begin(), GetParam().convertTo.end() - 1);
    const std::string& target = GetParam().convertTo.back();
    const std::size_t colon = target.find(':');
    image = scratch_.MakeFolder("variant") + target.substr(colon + 1);
    command.push_back(target.substr(0, colon + 1) + image);
    const ToolResult made = RunTool(command);
    ASSERT_EQ(made.status, 0) << made.err;
  }
  const std::string out = scratch_.File("out") + "/";
  const std::string logs = scratch_.File("logs") + "/";

  // Tesseract's own reading, English as its default.
  std::vector<std::string> command = {"tesseract", image, scratch_.File("tess")};
  if (GetParam().referenceDpi > 0) {
    command.insert(command.end(), {"--dpi", std::to_string(GetParam().referenceDpi)});
  }
  const ToolResult tess = RunTool(command);
  ASSERT_EQ(tess.status, 0) << tess.err;
  const std::vector<std::string> reference = Words(ReadFile(scratch_.File("tess.txt")));
  ASSERT_GT(reference.size(), 40U);

  const ToolResult r = RunTool({kCli, "convert", image, out, "--log-dir", logs, "--two-layer",
                                "--ocr-lang", "2"});
  ASSERT_TRUE(r.status == 0 || r.status == 1) << r.status << "\n" << r.out << r.err;
  ASSERT_NE(r.out.find("错误:0"), std::string::npos) << r.out;
  const std::string pdf = out + fs::path(image).stem().string() + ".pdf";
  const ToolResult check = RunTool({"qpdf", "--check", pdf});
  EXPECT_EQ(check.status, 0) << check.out << check.err;

  const ToolResult text = RunTool({"pdftotext", "-enc", "UTF-8", pdf, "-"});
  ASSERT_EQ(text.status, 0) << text.err;
  const std::vector<std::string> found = Words(text.out);
  EXPECT_GE(Recall(reference, found), GetParam().minRecall) << text.out;
  EXPECT_EQ(GluedPairs(reference, found), std::vector<std::string>{}) << text.out;

  // mupdf reads the layer line by line as the recogniser read the page.
  const ToolResult drawn = RunTool({"mutool", "draw", "-q", "-F", "txt", "-o", "-", pdf});
  ASSERT_EQ(drawn.status, 0) << drawn.err;
  EXPECT_GE(Recall(reference, Words(drawn.out)), 0.98) << drawn.out;
}

std::string KindOf(const ::testing::TestParamInfo<ScanCase>& scan) { return scan.param.kind; }

INSTANTIATE_TEST_SUITE_P(Pages, RealScanText,
                         ::testing::Values(ScanCase{"feyn.tif", "article"},
                                           ScanCase{"witten.tif", "article_false_dpi", 300, 0.97},
                                           ScanCase{"table.27.tif", "table"},
                                           ScanCase{"testfax4.tiff", "form"},
                                           ScanCase{"eurotext.tif", "letter"},
                                           // Grey and colour pages, read from their own
                                           // pixels at the resolution their text implies
                                           // where they state none. mupdf reads 0.99 of
                                           // Tesseract's words on each; poppler joins a
                                           // line's word broken with a hyphen with the line
                                           // beside it across a narrow gutter (lighttext)
                                           // and a margin note with its line (zanotti).
                                           ScanCase{"lucasta.047.jpg", "grey_verse", 0, 0.99},
                                           ScanCase{"w91frag.jpg", "grey_columns", 0, 0.99},
                                           ScanCase{"lighttext.jpg", "grey_faded", 0, 0.99},
                                           ScanCase{"contrast-orig-60.jpg", "grey_dark_ground",
                                                    0, 0.985},
                                           ScanCase{"zanotti-78.jpg", "colour_book", 0, 0.985},
                                           ScanCase{"w91frag.jpg", "palette_png", 0, 0.99,
                                                    {"-colors", "256", "PNG8:page.png"}},
                                           ScanCase{"w91frag.jpg", "palette_tiff", 0, 0.99,
                                                    {"-colors", "256", "-type", "Palette",
                                                     "TIFF:page.tif"}},
                                           ScanCase{"w91frag.jpg", "cmyk_jpeg", 0, 0.99,
                                                    {"-colorspace", "CMYK", "-quality", "95",
                                                     "JPEG:page.jpg"}},
                                           ScanCase{"lucasta.047.jpg", "grey_png_no_dpi", 0,
                                                    0.99,
                                                    {"-units", "Undefined", "-density", "1",
                                                     "PNG:page.png"}}),
                         KindOf);

// A real 300 dpi article page in two columns turned a few degrees, as a page
// comes off a feeder crooked (the page stands 0.9 degrees crooked itself:
// turned by -5 degrees it stands at 4.1, by +5 at 5.9). Without --deskew
// the stored page keeps its slope; the page is read straightened and each
// word of the text layer lies on its glyphs along its line: pdftotext and
// mupdf give back the words of the straight page nearly as from the
// straight page's own PDF, and more than Tesseract's own reading of the
// crooked page holds (its layout analysis runs the columns of a page a few
// degrees crooked into each other: 0.22 of the words at +4 degrees).
// With --deskew the stored page comes out straight (ImageMagick's deskew
// measures it below 0.2 degrees), reads the same, and the log's size line
// says how far it was turned.
struct Skew {
  double degrees;  // the turn, clockwise positive (ImageMagick's -rotate)
  // What pdftotext may lose of the straight page's words without --deskew,
  // against the straight page's own PDF: poppler takes a line for one only
  // while its words' baselines lie within half a font size, so it reads a
  // crooked line in pieces and joins a few words broken at a line's end
  // with the wrong piece. At +5 degrees the page stands 5.9 degrees crooked.
  double loss = 0.05;
  // What pdftotext may lose with --deskew against the straight page's own
  // PDF. The page is turned twice in black and white, by ImageMagick here
  // and back by the deskew's shear: 0.957 to 0.965 of the words at every
  // angle (at +4 degrees as much as the page read crooked), against 0.985
  // from the straight page.
  double deskewLoss = 0.025;
};

void PrintTo(const Skew& skew, std::ostream* os) { *os << skew.degrees; }

class SkewedPage : public ::testing::TestWithParam<Skew> {
 protected:
  void SetUp() override {
    if (!fs::exists(kCli)) GTEST_SKIP() << "pixdoc-cli is not built";
    PIXDOC_REQUIRE_TOOLS("tesseract", "pdftotext", "mutool", "qpdf", "convert");
    home_.emplace(scratch_.File("private"));
  }
  void TearDown() override { home_.reset(); }

  // The words pdftotext (or with `mupdf` mutool) gives back from the
  // two-layer PDF of `image`, made with `extra` options; the PDF passes
  // qpdf's check.
  std::vector<std::string> Converted(const std::string& image, const std::string& out,
                                     const std::vector<std::string>& extra, bool mupdf = false) {
    std::vector<std::string> command = {kCli,          "convert",      image, out,
                                        "--log-dir",   out + "logs/", "--two-layer",
                                        "--ocr-lang",  "2"};
    command.insert(command.end(), extra.begin(), extra.end());
    const ToolResult r = RunTool(command);
    EXPECT_TRUE(r.status == 0 || r.status == 1) << r.status << "\n" << r.out << r.err;
    EXPECT_NE(r.out.find("错误:0"), std::string::npos) << r.out;
    const std::string pdf = out + fs::path(image).stem().string() + ".pdf";
    const ToolResult check = RunTool({"qpdf", "--check", pdf});
    EXPECT_EQ(check.status, 0) << check.out << check.err;
    const ToolResult text =
        mupdf ? RunTool({"mutool", "draw", "-q", "-F", "txt", "-o", "-", pdf})
              : RunTool({"pdftotext", "-enc", "UTF-8", pdf, "-"});
    EXPECT_EQ(text.status, 0) << text.err;
    return Words(text.out);
  }

  pixdoc::testing::ScratchFolder scratch_;
  std::optional<pixdoc::testing::PrivateHome> home_;
};

// ImageMagick's measure of the skew of `image`, in degrees.
double MeasuredSkew(const std::string& image) {
  const ToolResult r =
      RunTool({"convert", image, "-deskew", "40%", "-format", "%[deskew:angle]", "info:"});
  EXPECT_EQ(r.status, 0) << r.err;
  return std::stod(r.out);
}

TEST_P(SkewedPage, ReadsAsTheStraightPageAndDeskewStraightensIt) {
  const std::string straight = kPages + "feyn.tif";
  const ToolResult tess = RunTool({"tesseract", straight, scratch_.File("tess")});
  ASSERT_EQ(tess.status, 0) << tess.err;
  const std::vector<std::string> reference = Words(ReadFile(scratch_.File("tess.txt")));
  ASSERT_GT(reference.size(), 300U);
  const double straightRecall =
      Recall(reference, Converted(straight, scratch_.MakeFolder("straight"), {}));

  const std::string skewed = scratch_.MakeFolder("turned") + "feyn.tif";
  const ToolResult turned =
      RunTool({"convert", straight, "-background", "white", "-rotate",
               std::to_string(GetParam().degrees), "+repage", "-threshold", "50%", "-type",
               "bilevel", "-compress", "Group4", skewed});
  ASSERT_EQ(turned.status, 0) << turned.err;
  // The page itself stands about a degree crooked; turned, by the angle more.
  ASSERT_NEAR(std::abs(MeasuredSkew(skewed) - MeasuredSkew(straight)), std::abs(GetParam().degrees),
              0.3);

  // Without --deskew: the straight page's words, as from the straight page
  // less a little (poppler takes a line for one only while its words'
  // baselines lie within half a font size, so it reads a crooked line in
  // pieces and joins a few words broken at a line's end with the wrong
  // piece), and at least as many as Tesseract reads from the crooked page.
  const ToolResult tessSkewed = RunTool({"tesseract", skewed, scratch_.File("tess-skewed")});
  ASSERT_EQ(tessSkewed.status, 0) << tessSkewed.err;
  const double tesseractRecall =
      Recall(reference, Words(ReadFile(scratch_.File("tess-skewed.txt"))));
  const std::vector<std::string> sloped = Converted(skewed, scratch_.MakeFolder("sloped"), {});
  EXPECT_GE(Recall(reference, sloped), straightRecall - GetParam().loss);
  EXPECT_GE(Recall(reference, sloped), tesseractRecall - 0.01);
  // Lines of one column merged with the next line, or with the column
  // beside it, glue words together by the dozen.
  const std::vector<std::string> glued = GluedPairs(reference, sloped);
  EXPECT_LE(glued.size(), 3U) << ::testing::PrintToString(glued);
  const std::vector<std::string> drawnText =
      Converted(skewed, scratch_.MakeFolder("sloped-mupdf"), {}, true);
  EXPECT_GE(Recall(reference, drawnText), 0.95);

  const std::string out = scratch_.MakeFolder("deskewed");
  EXPECT_GE(Recall(reference, Converted(skewed, out, {"--deskew"})),
            straightRecall - GetParam().deskewLoss);
  // The stored page as mupdf draws it (the text layer is invisible).
  const ToolResult drawn = RunTool({"mutool", "draw", "-q", "-r", "150", "-o",
                                    scratch_.File("stored.png"), out + "feyn.pdf"});
  ASSERT_EQ(drawn.status, 0) << drawn.err;
  EXPECT_LT(std::abs(MeasuredSkew(scratch_.File("stored.png"))), 0.2);
  std::string log;
  for (const auto& entry : fs::directory_iterator(out + "logs/")) log += ReadFile(entry.path());
  EXPECT_NE(log.find(" 纠偏:"), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(Angles, SkewedPage,
                         ::testing::Values(Skew{-5.0}, Skew{-2.0}, Skew{2.0},
                                           Skew{4.0, 0.05, 0.03}, Skew{5.0, 0.055}),
                         [](const ::testing::TestParamInfo<Skew>& angle) {
                           const double degrees = angle.param.degrees;
                           return std::string(degrees < 0 ? "minus" : "plus") +
                                  std::to_string(static_cast<int>(std::abs(degrees)));
                         });

}  // namespace
