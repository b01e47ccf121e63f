// Two-layer runs through the run driver and the real conversion, with the
// stand-in OCR helper answering as scripted: a failed recognition fails its
// image with the helper's reason and the run goes on; an empty result adds
// no text and is no error.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "src/ocr/helper/ocr_environment_check.h"
#include "src/run/run_driver.h"
#include "src/util/temp_files.h"
#include "tests/imaging/fixture_images.h"
#include "tests/ocr/standin_helper_fixture.h"
#include "tests/support/file_contents.h"
#include "tests/support/outside_tools.h"
#include "tests/support/private_home.h"

namespace pixdoc {
namespace {

namespace fs = std::filesystem;

// Keeps the logs; everything else a front end is asked is answered plainly.
struct LogKeepingFrontEnd : RunFrontEnd {
  std::vector<std::string> logs[2];
  std::vector<std::string> messages;

  static size_t Index(RunLog log) { return log == RunLog::Qualified ? 0 : 1; }
  void ClearLog(RunLog log) override { logs[Index(log)].clear(); }
  void AppendLog(RunLog log, const std::string& line) override {
    logs[Index(log)].push_back(line);
  }
  std::vector<std::string> LogLines(RunLog log) const override { return logs[Index(log)]; }
  void SetStatusText(const std::string&) override {}
  std::string IdleStatusText() const override { return {}; }
  void SetProgressMax(int) override {}
  void SetProgressPosition(int) override {}
  void SelectTab(int) override {}
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  ConversionSettings ReadSettings() override {
    ConversionSettings settings;
    settings.TwoLayer = true;
    settings.OcrLanguage = 2;
    settings.PdfA = pdfa;
    settings.TextRed = red;
    return settings;
  }
  PdfAConformance pdfa = PdfAConformance::None;
  bool red = false;
  std::string MaskListText() const override { return "*.tif"; }
};

bool Contains(const std::vector<std::string>& lines, const std::string& text) {
  for (const std::string& line : lines) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

class TwoLayerRun : public testing::StandinHelperTest {
 protected:
  void SetUp() override {
    StandinHelperTest::SetUp();
    PIXDOC_REQUIRE_TOOLS("pdftotext");
    home_.emplace(Scratch().File("home"));
    ocr::ForgetOcrEnvironmentCheck();
    in_ = Scratch().MakeFolder("in");
    out_ = Scratch().File("out") + "/";
    options_.logFolder = Scratch().MakeFolder("logs");
    options_.encoderPath = std::string(PIXDOC_BIN_DIR) + "/jbig2";
    options_.ocrHelperPath = InstallHelper();
  }
  void TearDown() override {
    ocr::ForgetOcrEnvironmentCheck();
    home_.reset();
    StandinHelperTest::TearDown();
  }

  void MakePage(const std::string& name) {
    imaging::PixPtr page = testing::BilevelPicture(400, 300);
    pixSetResolution(page.get(), 200, 200);
    ASSERT_EQ(pixWriteTiff((in_ + name).c_str(), page.get(), IFF_TIFF_G4, "w"), 0);
  }

  std::optional<testing::PrivateHome> home_;
  std::string in_;
  std::string out_;
  RunOptions options_;
  LogKeepingFrontEnd frontEnd_;
};

TEST_F(TwoLayerRun, AFailedRecognitionFailsItsImageAndTheRunGoesOn) {
  MakePage("a.tif");
  MakePage("b.tif");
  MakePage("c.tif");
  // The check (the sample, then the sample read with the English model),
  // then a.tif twice in vain, then b.tif (two characters of report only),
  // then c.tif at the first attempt.
  Script({"ok\tpixdoc 开发环境\t-\tdemo", "ok\tpixdoc\t-\tdemo", "e4第一次\t-\t-", "e4坏页原因\t-\t-", "e4\t-\t-",
          "e5\t-\t-", "ok\tarchive words\txml"});

  const RunResult result = RunConversion(frontEnd_, false, in_, out_, options_);

  EXPECT_EQ(result.counts.images, 3);
  EXPECT_EQ(result.counts.failed, 2);
  EXPECT_TRUE(Contains(frontEnd_.logs[1], "office_ocr识别失败!坏页原因 " + in_ + "a.tif"))
      << ::testing::PrintToString(frontEnd_.logs[1]);
  EXPECT_TRUE(Contains(frontEnd_.logs[1], "office_ocr识别失败! " + in_ + "b.tif"))
      << ::testing::PrintToString(frontEnd_.logs[1]);
  EXPECT_FALSE(fs::exists(out_ + "a.pdf"));
  EXPECT_FALSE(fs::exists(out_ + "b.pdf"));
  ASSERT_TRUE(fs::exists(out_ + "c.pdf"));
  const testing::ToolResult text = testing::RunTool({"pdftotext", out_ + "c.pdf", "-"});
  EXPECT_NE(text.out.find("archive words"), std::string::npos) << text.out;
  EXPECT_EQ(WorkFolderLeftovers(), std::vector<std::string>{});
}

// The text layer of a PDF/A-2u run, invisible and red, passes the
// independent PDF/A checker (fonts, widths, ToUnicode, colour, metadata).
TEST_F(TwoLayerRun, APdfATextLayerMeetsTheChecker) {
  PIXDOC_REQUIRE_TOOLS("qpdf");
  MakePage("a.tif");
  Script({"ok\tpixdoc 开发环境\t-\tdemo", "ok\tarchive words 档案 Кириллица\txml"});
  frontEnd_.pdfa = PdfAConformance::A2u;
  for (const bool red : {false, true}) {
    SCOPED_TRACE(red ? "red" : "invisible");
    frontEnd_.red = red;
    const std::string out = out_ + (red ? "red/" : "invisible/");
    const RunResult result = RunConversion(frontEnd_, false, in_, out, options_);
    ASSERT_EQ(result.counts.failed, 0) << ::testing::PrintToString(frontEnd_.logs[1]);
    const testing::ToolResult checked =
        testing::RunTool({"/usr/bin/python3", std::string(PIXDOC_SOURCE_DIR) +
                          "/tests/pdfa/pdfa_check.py", out + "a.pdf", "--expect", "2u"});
    EXPECT_EQ(checked.status, 0) << checked.out << checked.err;
    const testing::ToolResult text = testing::RunTool({"pdftotext", out + "a.pdf", "-"});
    EXPECT_NE(text.out.find("archive words"), std::string::npos) << text.out;
  }
}

TEST_F(TwoLayerRun, APageWithoutTextGetsNoTextLayer) {
  MakePage("empty.tif");
  Script({"ok\tpixdoc 开发环境\t-\tdemo", "ok\t\txml", "ok\t\txml"});

  const RunResult result = RunConversion(frontEnd_, false, in_, out_, options_);

  EXPECT_EQ(result.counts.failed, 0) << ::testing::PrintToString(frontEnd_.logs[1]);
  const testing::ToolResult fonts = testing::RunTool({"pdffonts", out_ + "empty.pdf"});
  ASSERT_EQ(fonts.status, 0) << fonts.err;
  EXPECT_EQ(fonts.out.find("UMing"), std::string::npos) << fonts.out;
}

// Several images at once in conversion workers: every page gets its text
// from the run's own OCR helper, as one image at a time does.
TEST_F(TwoLayerRun, WorkersRecogniseEveryPageWithTheRunsHelper) {
  const std::string cli = std::string(PIXDOC_BIN_DIR) + "/pixdoc-cli";
  if (!fs::exists(cli)) GTEST_SKIP() << "pixdoc-cli is not built";
  const std::vector<std::string> names = {"a", "b", "c", "d"};
  for (const std::string& name : names) MakePage(name + ".tif");
  Script({"ok\tpixdoc 开发环境\t-\tdemo", "ok\tarchive words\txml"});
  options_.jobs = 2;
  options_.worker.program = cli;

  const RunResult result = RunConversion(frontEnd_, false, in_, out_, options_);

  EXPECT_EQ(result.counts.images, 4);
  EXPECT_EQ(result.counts.failed, 0) << ::testing::PrintToString(frontEnd_.logs[1]);
  for (const std::string& name : names) {
    const testing::ToolResult text = testing::RunTool({"pdftotext", out_ + name + ".pdf", "-"});
    EXPECT_NE(text.out.find("archive words"), std::string::npos) << name << ": " << text.out;
  }
  const std::vector<testing::HelperStart> starts = Starts();
  EXPECT_GE(starts.size(), 1u + names.size());
  for (const testing::HelperStart& start : starts) EXPECT_EQ(start.program, options_.ocrHelperPath);
}

// A side file of 100,000 nested elements (680 KB) is no layout document: its
// image fails with the side-file message, and the run never holds more than
// a small part of a gigabyte. The run goes in a child process so its peak
// memory is its own; the child's data is capped as well, so that a run that
// would take gigabytes fails there instead of loading the machine.
TEST_F(TwoLayerRun, ADeeplyNestedSideFileFailsItsImageInLittleMemory) {
  MakePage("scan.tif");
  constexpr int kDepth = 100000;
  std::string deep = "<?xml version=\"1.0\" encoding=\"utf-8\"?><Data>";
  for (int i = 0; i < kDepth; ++i) deep += "<a>";
  for (int i = 0; i < kDepth; ++i) deep += "</a>";
  deep += "</Data>";
  testing::WriteFile(in_ + "scan.xml", deep);
  Script({"ok\tpixdoc 开发环境\t-\tdemo"});

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
#if !defined(__SANITIZE_ADDRESS__)
    const rlimit cap{1ul << 30, 1ul << 30};
    (void)::setrlimit(RLIMIT_DATA, &cap);
#endif
    (void)RunConversion(frontEnd_, false, in_, out_, options_);
    ::_exit(0);
  }
  int status = 0;
  rusage usage{};
  ASSERT_EQ(::wait4(child, &status, 0, &usage), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

  EXPECT_LT(usage.ru_maxrss, 200L * 1024) << "peak resident kilobytes";
  const std::string failures = testing::ReadFile(options_.logFolder + "处理日志_不合格.txt");
  EXPECT_NE(failures.find("OCR文档加载失败!" + in_ + "scan.xml,elements nested deeper than"),
            std::string::npos)
      << failures;
  EXPECT_FALSE(fs::exists(out_ + "scan.pdf"));
}

}  // namespace
}  // namespace pixdoc
