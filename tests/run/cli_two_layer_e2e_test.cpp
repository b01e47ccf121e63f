// Two-layer PDFs through pixdoc-cli: pages rendered from known text are
// recognised by the deployed OCR helper, and what pdftotext, pdffonts and
// qpdf read from the PDF is judged against that text.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "platform/os/child_process.h"
#include "tests/ocrengine/rendered_pages.h"
#include "tests/support/file_contents.h"
#include "tests/support/outside_tools.h"
#include "tests/support/private_home.h"
#include "tests/support/scoped_env.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/tiff_writer.h"

namespace {

namespace fs = std::filesystem;
using pixdoc::testing::ReadFile;
using pixdoc::testing::RunTool;
using pixdoc::testing::ToolResult;
using pixdoc::testing::WriteFile;

const std::string kCli = std::string(PIXDOC_BIN_DIR) + "/pixdoc-cli";
const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
const char* const kUMing = "/usr/share/fonts/truetype/arphic/uming.ttc";

bool IsCjk(char32_t c) {
  return (c >= 0x3040 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x9FFF) ||
         (c >= 0xF900 && c <= 0xFAFF);
}

std::u32string Decode(const std::string& text) {
  std::u32string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    const int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    char32_t c = n == 1 ? b : b & (0x7F >> n);
    for (int k = 1; k < n && i + k < text.size(); ++k) {
      c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    out.push_back(c);
    i += static_cast<std::size_t>(n);
  }
  return out;
}

// Blanks that stand between two CJK characters.
int SpacesInsideCjk(const std::string& text) {
  const std::u32string s = Decode(text);
  int count = 0;
  for (std::size_t i = 1; i + 1 < s.size(); ++i) {
    if (s[i] == U' ' && IsCjk(s[i - 1]) && IsCjk(s[i + 1])) ++count;
  }
  return count;
}

class TwoLayerEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(kCli)) GTEST_SKIP() << "pixdoc-cli is not built";
    PIXDOC_REQUIRE_TOOLS("convert", "qpdf", "pdftotext", "pdffonts");
    home_.emplace(scratch_.File("private"));
    in_ = scratch_.File("in") + "/";
    out_ = scratch_.File("out") + "/";
    logs_ = scratch_.File("logs") + "/";
    fs::create_directories(in_);
  }
  void TearDown() override { home_.reset(); }

  ToolResult Convert(const std::string& input, const std::vector<std::string>& extra) {
    std::vector<std::string> args = {kCli, "convert", input, out_, "--log-dir", logs_,
                                     "--two-layer"};
    args.insert(args.end(), extra.begin(), extra.end());
    return RunTool(args);
  }

  // Converted without an error. A page of a few text lines is a small
  // Group 4 file, smaller than the font subset its text layer embeds, so
  // its PDF may be unqualified (exit status 1).
  static void ExpectConverted(const ToolResult& r) {
    EXPECT_TRUE(r.status == 0 || r.status == 1) << r.status << "\n" << r.out << r.err;
    EXPECT_EQ(r.out.find("错误:0"), r.out.find("错误:")) << r.out;
  }

  static std::string PdfText(const std::string& pdf, int page = 0) {
    std::vector<std::string> args = {"pdftotext", "-enc", "UTF-8"};
    if (page > 0) args.insert(args.end(), {"-f", std::to_string(page), "-l", std::to_string(page)});
    args.insert(args.end(), {pdf, "-"});
    const ToolResult r = RunTool(args);
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
  }

  static void ExpectValid(const std::string& pdf) {
    const ToolResult r = RunTool({"qpdf", "--check", pdf});
    EXPECT_EQ(r.status, 0) << pdf << "\n" << r.out << r.err;
  }

  pixdoc::testing::ScratchFolder scratch_;
  std::optional<pixdoc::testing::PrivateHome> home_;
  std::string in_;
  std::string out_;
  std::string logs_;
};

TEST_F(TwoLayerEndToEnd, RecognisedPagesBecomeSearchableWithAnEmbeddedFont) {
  struct Case {
    const char* name;
    const char* language;  // --ocr-lang
    const char* font;
    std::vector<std::string> lines;
    bool perCharacter;
  };
  const Case cases[] = {
      {"english", "2", kDejaVu,
       {"The harbour town woke slowly that morning.", "Fishermen hauled their nets along",
        "the quay, arguing about the weather."},
       false},
      {"chinese", "0", kUMing,
       {"清晨的城市还没有完全醒来，街道上只有", "几辆公交车缓缓驶过。早点铺的老板已经",
        "开始忙碌，豆浆和油条的香味飘满小巷。"},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string image = in_ + c.name + ".tif";
    ASSERT_TRUE(pixdoc::testing::RenderPage(image, c.font, c.lines));
    const ToolResult r = Convert(image, {"--ocr-lang", c.language});
    ExpectConverted(r);

    const std::string pdf = out_ + c.name + ".pdf";
    ExpectValid(pdf);
    const std::string text = PdfText(pdf);
    std::string truth;
    for (const std::string& line : c.lines) truth += line + "\n";
    const std::vector<std::string> expected = pixdoc::testing::TrueTokens(truth, c.perCharacter);
    const std::vector<std::string> found = pixdoc::testing::TrueTokens(text, c.perCharacter);
    EXPECT_GE(pixdoc::testing::Recall(expected, found), 0.9) << text;
    if (c.perCharacter) {
      EXPECT_EQ(SpacesInsideCjk(text), 0) << text;
    }

    // The Song-style text font, embedded as a subset with its Unicode map.
    const ToolResult fonts = RunTool({"pdffonts", pdf});
    ASSERT_EQ(fonts.status, 0) << fonts.err;
    const std::regex embedded(
        R"([A-Z]{6}\+\S*UMing\S*\s+CID TrueType\s+Identity-H\s+yes\s+yes\s+yes)");
    EXPECT_TRUE(std::regex_search(fonts.out, embedded)) << fonts.out;
  }
  // The helper was written to the deployment root.
  EXPECT_TRUE(fs::exists(home_->DeploymentRoot() + "qhocr/qhocr"));
}

TEST_F(TwoLayerEndToEnd, APageWithNothingToReadGetsNoTextAndIsNoError) {
  const ToolResult made =
      RunTool({"convert", "-size", "1200x1600", "-density", "300", "xc:white", "-fill", "black",
               "-draw", "rectangle 200,200 900,260", "-monochrome", "-compress", "Group4",
               in_ + "blank.tif"});
  ASSERT_EQ(made.status, 0) << made.err;
  const ToolResult r = Convert(in_ + "blank.tif", {});
  ExpectConverted(r);
  ExpectValid(out_ + "blank.pdf");
  EXPECT_EQ(PdfText(out_ + "blank.pdf").find_first_not_of(" \n\f"), std::string::npos);
}

// The document beside a multi-page scan is the text of each of its pages;
// the pages themselves hold no text, so recognition could not give it.
TEST_F(TwoLayerEndToEnd, ADocumentBesideTheScanIsTheTextOfEveryPage) {
  std::vector<std::string> args;
  for (int i = 0; i < 3; ++i) {
    args.insert(args.end(), {"-size", "1000x1400", "-density", "200", "xc:white", "-fill",
                             "black", "-draw",
                             "circle 500,700 500," + std::to_string(560 + 40 * i)});
  }
  args.insert(args.begin(), "convert");
  args.insert(args.end(), {"-monochrome", "-compress", "Group4", in_ + "scan.tif"});
  ASSERT_EQ(RunTool(args).status, 0);
  WriteFile(in_ + "scan.xml",
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
            "<Data><Bl_bz Left=\"0\" Top=\"0\" Width=\"1000\" Height=\"1400\">1</Bl_bz>"
            "<Area Left=\"0\" Top=\"0\" Width=\"1000\" Height=\"1400\" Text=\"archive 档案馆\">"
            "<Word LineId=\"1\" RegionId=\"1\" Left=\"100\" Top=\"100\" Right=\"300\" "
            "Bottom=\"140\" Text=\"archive\"/>"
            "<Word LineId=\"1\" RegionId=\"1\" Left=\"330\" Top=\"100\" Right=\"450\" "
            "Bottom=\"140\" Text=\"档案馆\"/>"
            "</Area></Data>\n");

  const ToolResult r = Convert(in_ + "scan.tif", {});
  ExpectConverted(r);
  ExpectValid(out_ + "scan.pdf");
  for (int page = 1; page <= 3; ++page) {
    SCOPED_TRACE(page);
    const std::string text = PdfText(out_ + "scan.pdf", page);
    EXPECT_NE(text.find("archive"), std::string::npos) << text;
    EXPECT_NE(text.find("档案馆"), std::string::npos) << text;
  }
}

// A page larger than the recogniser takes (here wider than its 32767
// pixels) gets its PDF without a text layer, and its size line says so.
TEST_F(TwoLayerEndToEnd, APageTooLargeToRecogniseKeepsItsImageWithoutText) {
  pixdoc::testing::WriteTiff(in_ + "banner.tif",
                             {pixdoc::testing::GeneratedPage(1, 1, 40000, 120, 300)});
  const ToolResult r = Convert(in_ + "banner.tif", {});
  ExpectConverted(r);
  ExpectValid(out_ + "banner.pdf");
  EXPECT_NE(r.out.find(" 页面超出识别尺寸,无文字层:1\n"), std::string::npos) << r.out;
  const ToolResult fonts = RunTool({"pdffonts", out_ + "banner.pdf"});
  EXPECT_EQ(fonts.out.find("UMing"), std::string::npos) << fonts.out;
}

// A named pipe where the document beside a scan would be fails that image
// with what it is, rather than the run waiting on it for a writer.
TEST_F(TwoLayerEndToEnd, ANamedPipeBesideTheScanFailsItsImageWithoutBlocking) {
  ASSERT_TRUE(pixdoc::testing::RenderPage(in_ + "scan.tif", kDejaVu, {"nothing to see"}));
  const std::string pipe = in_ + "scan.xml";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
  pixdoc::os::SpawnOptions options;
  options.stdoutPath = scratch_.File("stdout.txt");
  options.stderrPath = scratch_.File("stderr.txt");
  pixdoc::os::ChildProcess child;
  std::string error;
  ASSERT_TRUE(child.Start(kCli, {"convert", in_ + "scan.tif", out_, "--log-dir", logs_,
                                 "--two-layer", "-j", "1"},
                          options, error))
      << error;
  // A guard against a run that waits for ever, not a measure of speed.
  if (!child.WaitFor(180000)) {
    child.Kill();
    const int writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) ::close(writer);
    FAIL() << "the run waits on the named pipe";
  }
  EXPECT_EQ(child.ExitCode(), 2) << ReadFile(options.stdoutPath) << ReadFile(options.stderrPath);
  EXPECT_FALSE(fs::exists(out_ + "scan.pdf"));
  const std::string log = ReadFile(logs_ + "处理日志_不合格.txt");
  EXPECT_NE(log.find("文件读取失败!" + pipe + ",是一个命名管道,不是普通文件"), std::string::npos)
      << log;
}

// Without the language's model the check at the start fails: the run says
// so, naming the missing model files and the packages that install them,
// and does nothing else, not even write its log files.
TEST_F(TwoLayerEndToEnd, AFailedOcrCheckConvertsNothing) {
  ASSERT_TRUE(pixdoc::testing::RenderPage(in_ + "page.tif", kDejaVu, {"nothing to see"}));
  const std::string installed = "/usr/share/tesseract-ocr/5/tessdata/";
  struct Case {
    const char* folder;
    std::vector<std::string> models;  // linked from the installed ones
    const char* missing;              // the first missing model and its package
  };
  // A Chinese run that turns its pages needs the Chinese models and the
  // orientation model, not the other languages' vertical ones.
  const Case cases[] = {
      {"no-models", {}, "chi_sim(Debian软件包 tesseract-ocr-chi-sim)"},
      {"no-orientation", {"chi_sim", "chi_sim_vert"}, "osd(Debian软件包 tesseract-ocr-osd)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    const std::string models = scratch_.File(c.folder) + "/";
    fs::create_directories(models);
    for (const std::string& model : c.models) {
      fs::create_symlink(installed + model + ".traineddata", models + model + ".traineddata");
    }
    const pixdoc::testing::ScopedEnv noModels("TESSDATA_PREFIX", models);
    const ToolResult r = Convert(in_, {});
    EXPECT_EQ(r.status, 2) << r.out << r.err;
    EXPECT_NE((r.out + r.err).find(std::string("OCR环境检查失败!缺少OCR模型:") + c.missing),
              std::string::npos)
        << r.out << r.err;
    EXPECT_FALSE(fs::exists(out_));
    EXPECT_FALSE(fs::exists(logs_ + "处理日志_合格.txt"));
    EXPECT_FALSE(fs::exists(logs_ + "处理日志_不合格.txt"));
  }
}

// A model that is installed but damaged (cut short, as a broken download
// or disk leaves it) fails the check at the start, named with the package
// that installs it again, instead of failing every image with
// "ocr识别插件没有安装!": the model of the run's language and its vertical
// model are loaded and read by the check, as is the orientation model.
TEST_F(TwoLayerEndToEnd, ADamagedModelIsNamedByTheCheck) {
  ASSERT_TRUE(pixdoc::testing::RenderPage(in_ + "page.tif", kDejaVu, {"nothing to see"}));
  const std::string installed = "/usr/share/tesseract-ocr/5/tessdata/";
  struct Case {
    const char* damaged;
    std::vector<std::string> options;
  };
  const Case cases[] = {
      {"eng", {"--ocr-lang", "2", "--turn-pages", "never"}},
      {"chi_sim_vert", {"--ocr-lang", "0", "--turn-pages", "never"}},
      {"osd", {"--ocr-lang", "2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.damaged);
    const std::string models = scratch_.File(std::string("damaged-") + c.damaged) + "/";
    fs::create_directories(models);
    for (const char* model : {"chi_sim", "chi_sim_vert", "eng", "osd"}) {
      const std::string file = std::string(model) + ".traineddata";
      if (model != std::string(c.damaged)) {
        fs::create_symlink(installed + file, models + file);
        continue;
      }
      const std::string whole = ReadFile(installed + file);
      pixdoc::testing::WriteFile(models + file, whole.substr(0, whole.size() / 2));
    }
    const pixdoc::testing::ScopedEnv damaged("TESSDATA_PREFIX", models);
    const ToolResult r = Convert(in_, c.options);
    EXPECT_EQ(r.status, 2) << r.out << r.err;
    const std::string package = "tesseract-ocr-" + std::regex_replace(c.damaged, std::regex("_"), "-");
    EXPECT_NE((r.out + r.err).find(std::string("OCR环境检查失败!OCR模型损坏:") + c.damaged +
                                   "(Debian软件包 " + package + ")"),
              std::string::npos)
        << r.out << r.err;
    EXPECT_FALSE(fs::exists(out_));
  }
}

}  // namespace
