// Pages fed sideways or upside down: pixdoc-cli finds their orientation,
// shows them upright through the page's rotation (the stored image stays
// byte for byte what it was) and lays the text layer on the upright view.
// Judged by pdfinfo, pdfimages, pdftotext, and by the plain tesseract
// command reading a mutool render of the page with no orientation help.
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
using pixdoc::testing::RunTool;
using pixdoc::testing::ToolResult;

const std::string kCli = std::string(PIXDOC_BIN_DIR) + "/pixdoc-cli";
const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
const char* const kUMing = "/usr/share/fonts/truetype/arphic/uming.ttc";
const char* const kBatang = "/usr/share/fonts/truetype/unfonts-core/UnBatang.ttf";

struct Language {
  const char* name;
  const char* code;       // --ocr-lang
  const char* tesseract;  // -l of the tesseract command
  const char* font;
  bool perCharacter;
  std::vector<std::string> lines;
};

const Language kLanguages[] = {
    {"english", "2", "eng", kDejaVu, false,
     {"The harbour town woke slowly that morning.", "Fishermen hauled their nets along",
      "the quay, arguing about the weather and", "the price of fuel, while the first ferry",
      "sounded its horn beyond the breakwater."}},
    {"chinese", "0", "chi_sim", kUMing, true,
     {"清晨的城市还没有完全醒来，街道上只有", "几辆公交车缓缓驶过。早点铺的老板已经",
      "开始忙碌，豆浆和油条的香味飘满小巷。", "学生们背着书包走向学校，老人们在公园",
      "里打太极拳，一天的生活就这样开始了。"}},
    {"russian", "5", "rus", kDejaVu, false,
     {"Утром город медленно просыпался после", "долгой зимней ночи. Рыбаки вытаскивали",
      "сети на берег и спорили о погоде, пока", "первый паром не подал гудок за волнорезом",
      "и чайки не поднялись над тихой гаванью."}},
};

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

class TurnEndToEnd : public ::testing::Test {
 protected:
  // Each test starts from this: it is skipped when the CLI is not built or an outside tool is
  // missing, and the private home is set up before any run, since Convert depends on it; logs_
  // keeps a trailing slash because log file names are appended to it.
  void SetUp() override {
    if (!fs::exists(kCli)) GTEST_SKIP() << "pixdoc-cli is not built";
    PIXDOC_REQUIRE_TOOLS("convert", "pdfinfo", "pdfimages", "pdftotext", "mutool", "tesseract",
                         "qpdf");
    home_.emplace(scratch_.File("private"));
    logs_ = scratch_.File("logs") + "/";
  }
  void TearDown() override { home_.reset(); }

  // Converts every image of `in` into `out`.
  ToolResult Convert(const std::string& in, const std::string& out,
                     const std::vector<std::string>& extra) {
    std::vector<std::string> args = {kCli, "convert", in, out, "--log-dir", logs_, "-j", "2"};
    args.insert(args.end(), extra.begin(), extra.end());
    const ToolResult r = RunTool(args);
    EXPECT_TRUE(r.status == 0 || r.status == 1) << r.status << "\n" << r.out << r.err;
    // Both finds are equal only when the first "错误:" count printed is 0, or when no error count is
    // printed at all (both npos).
    EXPECT_EQ(r.out.find("错误:0"), r.out.find("错误:")) << r.out;
    return r;
  }

  // The qualified and unqualified logs are read together because a page may land in either; exit
  // status 1 is accepted by Convert.
  std::string Log() {
    return ReadFile(logs_ + "处理日志_合格.txt") + ReadFile(logs_ + "处理日志_不合格.txt");
  }

  // Returns -1 when pdfinfo prints no "Page rot" line, for example because the PDF is missing, so
  // that case fails every rotation expectation instead of passing as 0.
  static int PageRotation(const std::string& pdf) {
    const ToolResult r = RunTool({"pdfinfo", pdf});
    std::smatch m;
    if (!std::regex_search(r.out, m, std::regex(R"(Page rot:\s+(\d+))"))) return -1;
    return std::stoi(m[1].str());
  }

  // Recall is measured against the lines that were drawn, not against a tesseract reading.
  // perCharacter tokenises both sides alike, which matters for Chinese lines that have no blanks
  // between words.
  static double TextRecall(const std::string& text, const Language& language) {
    return pixdoc::testing::Recall(
        pixdoc::testing::TrueTokens(Joined(language.lines), language.perCharacter),
        pixdoc::testing::TrueTokens(text, language.perCharacter));
  }

  static std::string PdfText(const std::string& pdf) {
    return RunTool({"pdftotext", "-enc", "UTF-8", pdf, "-"}).out;
  }

  // The page as a reader shows it, read by the tesseract command with its
  // default page segmentation and no orientation detection.
  std::string ShownPageText(const std::string& pdf, const Language& language) {
    // mutool draws page 1 at 300 dpi with the page's rotation applied, as a viewer shows it, so
    // the PNG comes out upright only when the PDF's rotation is right.
    const std::string png = scratch_.File("shown.png");
    const ToolResult drawn = RunTool({"mutool", "draw", "-q", "-r", "300", "-o", png, pdf, "1"});
    EXPECT_EQ(drawn.status, 0) << drawn.err;
    return RunTool({"tesseract", png, "-", "-l", language.tesseract}).out;
  }

  // The raw image streams of the PDF, as pdfimages extracts them.
  std::vector<std::string> StoredImages(const std::string& pdf, const std::string& tag) {
    // pdfimages writes files named after this root into the scratch folder, and they are collected
    // by name prefix. The "plain" tag extends the other tag, so the turned PDF's images must be
    // gathered before the plain PDF's are written.
    const std::string root = scratch_.File("images_" + tag);
    EXPECT_EQ(RunTool({"pdfimages", "-all", pdf, root}).status, 0);
    std::vector<std::string> images;
    for (const auto& entry : fs::directory_iterator(scratch_.Path())) {
      if (entry.path().filename().string().starts_with("images_" + tag)) {
        images.push_back(ReadFile(entry.path().string()));
      }
    }
    return images;
  }

  pixdoc::testing::ScratchFolder scratch_;
  // Emplaced in SetUp inside the scratch folder and reset in TearDown, so it ends before scratch_
  // is destroyed.
  std::optional<pixdoc::testing::PrivateHome> home_;
  std::string logs_;
};

TEST_F(TurnEndToEnd, TurnedPagesAreShownUprightAndReadAsUprightOnes) {
  for (const Language& language : kLanguages) {
    SCOPED_TRACE(language.name);
    // For each language there are three folders: the rendered inputs, the two-layer output, and a
    // plain output converted without a text layer to compare against.
    const std::string in = scratch_.File(std::string("in_") + language.name) + "/";
    const std::string out = scratch_.File(std::string("out_") + language.name) + "/";
    const std::string plain = scratch_.File(std::string("plain_") + language.name) + "/";
    fs::create_directories(in);
    ASSERT_TRUE(pixdoc::testing::RenderPage(in + "r0.tif", language.font, language.lines));
    // convert -rotate turns the page clockwise; each turned copy is saved again as Group 4, like
    // the upright one.
    for (const int turn : {90, 180, 270}) {
      const std::string name = in + "r" + std::to_string(turn) + ".tif";
      ASSERT_EQ(RunTool({"convert", in + "r0.tif", "-rotate", std::to_string(turn), "-compress",
                         "group4", name})
                    .status,
                0);
    }
    Convert(in, out, {"--two-layer", "--ocr-lang", language.code});
    // The log is read before the plain run writes into the same log folder, so the size lines
    // checked below are those of the two-layer run.
    const std::string log = Log();
    // Without a text layer nothing is turned: these are the images as stored.
    Convert(in, plain, {});

    EXPECT_EQ(PageRotation(out + "r0.pdf"), 0);
    const double upright = TextRecall(PdfText(out + "r0.pdf"), language);
    // The upright page's recall is the baseline: a turned page's text layer may fall at most 0.01
    // below it.
    EXPECT_GE(upright, 0.9);
    for (const int turn : {90, 180, 270}) {
      SCOPED_TRACE(turn);
      const std::string stem = "r" + std::to_string(turn);
      const std::string pdf = out + stem + ".pdf";
      ASSERT_TRUE(fs::exists(pdf));
      // The rotation undoes the turn: an image turned 90 degrees clockwise is shown with 270, one
      // turned 180 with 180, and one turned 270 with 90.
      const int rotation = (360 - turn) % 360;
      EXPECT_EQ(PageRotation(pdf), rotation);
      EXPECT_EQ(PageRotation(plain + stem + ".pdf"), 0);
      const std::string text = PdfText(pdf);
      EXPECT_GE(TextRecall(text, language), upright - 0.01) << text;
      // Tesseract gets no orientation help here, so recall reaches 0.9 only if the shown page
      // really is upright.
      EXPECT_GE(TextRecall(ShownPageText(pdf, language), language), 0.9);
      const std::vector<std::string> stored = StoredImages(pdf, language.name + stem);
      ASSERT_EQ(stored.size(), 1u);
      // The stored image must match the plain run's byte for byte, so turning only sets the page
      // rotation and never re-encodes the image.
      EXPECT_EQ(stored, StoredImages(plain + stem + ".pdf", language.name + stem + "plain"));
      // The regex matches a "原图像:" line naming this file, followed on the next line by the
      // four-space-indented "宽高:" line that ends in " 旋转:" and the expected rotation; "\r?" also
      // accepts CRLF line ends.
      const std::regex sizeLine("原图像:[^\\r\\n]*" + stem + "\\.tif\\r?\\n    宽高:[^\\r\\n]* 旋转:" +
                                std::to_string(rotation) + "\\r?\\n");
      EXPECT_TRUE(std::regex_search(log, sizeLine)) << log;
    }
    ASSERT_EQ(RunTool({"qpdf", "--check", out + "r90.pdf"}).status, 0);
    // On the upright page, the line after its file name must not carry a rotation.
    EXPECT_FALSE(std::regex_search(log, std::regex("r0\\.tif\\r?\\n[^\\r\\n]*旋转")));
  }
}

// A false turn is worse than none: pages without enough text to judge, and
// a wide page whose lines run across it, stay as they are.
TEST_F(TurnEndToEnd, UncertainPagesAreLeftAsTheyAre) {
  const std::string in = scratch_.File("in") + "/";
  const std::string out = scratch_.File("out") + "/";
  fs::create_directories(in);
  // The three inputs are a blank A4 page at 300 dpi, a blurred plasma "photo", and thresholded
  // plasma noise. The fixed seeds make the same images on every run.
  const std::vector<std::vector<std::string>> makers = {
      {"convert", "-size", "2480x3508", "-density", "300", "xc:white", "-monochrome", "-compress",
       "Group4", in + "blank.tif"},
      {"convert", "-seed", "7", "-size", "1240x1754", "plasma:fractal", "-blur", "0x2",
       "-density", "150", in + "photo.jpg"},
      {"convert", "-seed", "11", "-size", "1240x1754", "plasma:fractal", "-colorspace", "gray",
       "-threshold", "50%", "-type", "bilevel", "-density", "150", "-compress", "Group4",
       in + "noise.tif"},
  };
  // maker.back() is the output path, which names the failing image.
  for (const auto& maker : makers) ASSERT_EQ(RunTool(maker).status, 0) << maker.back();
  // Landscape: a page wider than high with its lines across it.
  const std::string lines = in + "lines.tif";
  ASSERT_TRUE(pixdoc::testing::RenderPage(lines, kDejaVu, kLanguages[0].lines));
  // With northwest gravity the upright text stays in the top-left corner of a page now wider than
  // high, so a correct orientation still needs no turn.
  ASSERT_EQ(RunTool({"convert", lines, "-gravity", "northwest", "-background", "white",
                     "-extent", "3508x2480", "-compress", "group4", in + "landscape.tif"})
                .status,
            0);
  // The intermediate file is removed so that only the four pages are converted.
  fs::remove(lines);

  Convert(in, out, {"--two-layer", "--ocr-lang", "2"});
  for (const char* stem : {"blank", "photo", "noise", "landscape"}) {
    SCOPED_TRACE(stem);
    EXPECT_EQ(PageRotation(out + stem + ".pdf"), 0);
  }
  EXPECT_GE(TextRecall(PdfText(out + "landscape.pdf"), kLanguages[0]), 0.9);
  // No page in this run may be turned, so "旋转" must not appear anywhere in the log.
  EXPECT_EQ(Log().find("旋转"), std::string::npos) << Log();
}

// The setting: never turns no page, always turns pages also without a text
// layer (the page has no text then).
TEST_F(TurnEndToEnd, TheSettingSaysWhenPagesAreTurned) {
  const std::string in = scratch_.File("in") + "/";
  fs::create_directories(in);
  const std::string upright = scratch_.File("upright.tif");
  ASSERT_TRUE(pixdoc::testing::RenderPage(upright, kDejaVu, kLanguages[0].lines));
  // The single input is the upright page turned 90 degrees clockwise, so a page that is turned
  // gets rotation 270.
  ASSERT_EQ(RunTool({"convert", upright, "-rotate", "90", "-compress", "group4", in + "p.tif"})
                .status,
            0);
  const struct {
    const char* name;
    std::vector<std::string> options;
    int rotation;
    bool text;
  } cases[] = {
      {"never", {"--two-layer", "--ocr-lang", "2", "--turn-pages", "never"}, 0, true},
      {"always", {"--turn-pages", "always"}, 270, false},
      {"default without text layer", {}, 0, false},
  };
  // Each case writes to its own output folder because every case produces the same p.pdf name.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = scratch_.File(std::string("out_") + c.name) + "/";
    Convert(in, out, c.options);
    EXPECT_EQ(PageRotation(out + "p.pdf"), c.rotation);
    const std::string text = PdfText(out + "p.pdf");
    // Text counts as present when pdftotext gives anything other than blanks, newlines and the
    // form feed it puts after each page.
    EXPECT_EQ(text.find_first_not_of(" \n\f") != std::string::npos, c.text) << text;
  }
}

}  // namespace
