// The OCR helper as the OCR runner uses it: started with nine arguments, it
// leaves the page text, the layout document beside it and, last, the status
// file in the folder of its temporary image; the temporary image is gone
// afterwards, whatever happened.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/ocrengine/ocr_languages.h"
#include "src/ocr/helper/kept_helper.h"
#include "src/ocr/layout/layout_document.h"
#include "tests/ocrengine/rendered_pages.h"
#include "tests/support/file_contents.h"
#include "tests/support/outside_tools.h"
#include "tests/support/scoped_env.h"
#include "tests/support/scratch_folder.h"

namespace pixdoc {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::ScopedEnv;
using testing::ScratchFolder;

const std::string kHelper = PIXDOC_BIN_DIR "/qhocr";
const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
const char* const kUMing = "/usr/share/fonts/truetype/arphic/uming.ttc";

// The files of one helper run in a folder of its own, named as the runner
// names them for a page it wrote itself.
struct HelperFiles {
  std::string folder;
  std::string text() const { return folder + "qhocr_temp0.txt"; }
  std::string document() const { return folder + "qhocr_temp0.xml"; }
  std::string temp() const { return folder + "qhocr_temp.tif"; }
  std::string status() const { return folder + "qhocr_ocrflag.txt"; }
  std::string demo() const { return folder + "qhocr_ocrdemo.tif"; }
};

struct Call {
  std::string image;
  std::string mode = "0";
  std::string language = "0";
  std::string text;  // empty: the run's text result
};

std::vector<std::string> Arguments(const HelperFiles& files, const Call& call) {
  return {kHelper,     call.image,     call.text.empty() ? files.text() : call.text,
          call.mode,   "0",            files.temp(),
          call.language, "0",          "第1次尝试--" + fs::path(call.image).filename().string(),
          "1"};
}

class QhOcrTest : public ::testing::Test {
 protected:
  void SetUp() override { files_.folder = scratch_.MakeFolder("helper"); }

  // Runs the helper with a stale "ok" status and a stale temporary image
  // planted, as an interrupted earlier run could leave them.
  testing::ToolResult Run(const std::vector<std::string>& argv) {
    testing::WriteFile(files_.status(), "ok");
    testing::WriteFile(files_.temp(), "stale");
    return testing::RunTool(argv);
  }

  std::string Status() const { return ReadFile(files_.status()); }

  void ExpectRecognised(const testing::ToolResult& result) {
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(Status(), "ok");
    EXPECT_FALSE(fs::exists(files_.temp()));
    ocr::LayoutDocument document;
    ASSERT_NO_THROW(document.Load(files_.document()));
    EXPECT_FALSE(document.Root().child("Area").children("Word").empty());
    EXPECT_EQ(ReadFile(files_.text()), document.Root().child("Area").attribute("Text").value());
  }

  ScratchFolder scratch_;
  HelperFiles files_;
};

struct PageCase {
  const char* name;
  const char* language;
  int languageId;
  const char* font;
  std::vector<std::string> lines;
  bool perCharacter;
  std::vector<const char*> modes;
};

void PrintTo(const PageCase& page, std::ostream* out) { *out << page.name; }

class QhOcrPageTest : public QhOcrTest, public ::testing::WithParamInterface<PageCase> {
 protected:
  void SetUp() override {
    if (!ocrengine::EngineInstalled(GetParam().languageId)) {
      GTEST_SKIP() << "no model for " << GetParam().name;
    }
    PIXDOC_REQUIRE_TOOLS("convert");
    QhOcrTest::SetUp();
  }
};

// Every image mode reads the page: "0" recognises the file as it is, "1"
// and "2" through a prepared temporary image that the helper removes.
TEST_P(QhOcrPageTest, WritesTheTextAndTheDocumentThenOk) {
  const PageCase& page = GetParam();
  const std::string image = scratch_.File("scan.tif");
  ASSERT_TRUE(testing::RenderPage(image, page.font, page.lines));
  std::string truth;
  for (const std::string& line : page.lines) truth += line + "\n";

  for (const char* mode : page.modes) {
    SCOPED_TRACE(std::string("mode ") + mode);
    ExpectRecognised(Run(Arguments(files_, {.image = image, .mode = mode, .language = page.language})));
    EXPECT_GE(testing::Recall(testing::TrueTokens(truth, page.perCharacter),
                              testing::TrueTokens(ReadFile(files_.text()), page.perCharacter)),
              0.9);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Languages, QhOcrPageTest,
    ::testing::Values(
        PageCase{"English", "2", 9, kDejaVu,
                 {"The archive keeps every scanned page of the county records.",
                  "Operators search the documents by name, date and place."},
                 false, {"0", "1", "2"}},
        PageCase{"SimplifiedChinese", "0", 2052, kUMing,
                 {"档案馆保存了全县记录的每一页扫描件。", "工作人员按照姓名、日期和地点检索文件。"},
                 true, {"0"}}),
    [](const ::testing::TestParamInfo<PageCase>& param) { return std::string(param.param.name); });

class QhOcrDemoTest : public QhOcrTest {
 protected:
  void SetUp() override {
    if (!ocrengine::EngineInstalled(2052)) GTEST_SKIP() << "no Simplified Chinese model";
    QhOcrTest::SetUp();
  }
};

// The environment check's request: "demo" in a folder where no such file
// is. A language code outside 0..6 stands for 0, as the runner's own rule
// would have made it.
TEST_F(QhOcrDemoTest, RecognisesTheSamplePageAndLeavesIt) {
  for (const char* language : {"0", "9"}) {
    SCOPED_TRACE(language);
    fs::remove(files_.demo());
    ExpectRecognised(Run(Arguments(files_, {.image = scratch_.File("demo"), .language = language})));
    EXPECT_NE(ReadFile(files_.text()).find("开发环境"), std::string::npos) << ReadFile(files_.text());
    EXPECT_TRUE(fs::exists(files_.demo()));
  }
  EXPECT_FALSE(fs::exists(scratch_.File("demo")));
}

TEST_F(QhOcrDemoTest, TheSamplePageIsASmallBlackAndWhiteG4Tiff) {
  PIXDOC_REQUIRE_TOOLS("tiffinfo");
  ExpectRecognised(Run(Arguments(files_, {.image = scratch_.File("demo")})));
  const testing::ToolResult info = testing::RunTool({"tiffinfo", files_.demo()});
  ASSERT_EQ(info.status, 0) << info.err;
  EXPECT_NE(info.out.find("Bits/Sample: 1"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("CCITT Group 4"), std::string::npos) << info.out;
}

// A file that is really called "demo" is the page to read, not a request
// for the sample.
TEST_F(QhOcrTest, ARealFileNamedDemoIsReadAsItIs) {
  const std::string image = scratch_.Write("demo", "not an image");
  const testing::ToolResult result = Run(Arguments(files_, {.image = image}));
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(Status().substr(0, 2), "e2") << Status();
  EXPECT_FALSE(fs::exists(files_.demo()));
  EXPECT_EQ(ReadFile(image), "not an image");
}

// Each failure: its code first in the status, the reason after it, the same
// digit as exit status, no text result. The temporary image is gone after a
// run that got as far as recognising; a wrong command line touches nothing
// but the status.
TEST_F(QhOcrTest, FailuresAnswerWithTheirStatusCode) {
  const std::string image = scratch_.Write("helper/scan.tif", "not an image");
  const std::string emptyModels = scratch_.MakeFolder("no_models");
  const HelperFiles& f = files_;
  const struct Case {
    const char* name;
    std::vector<std::string> argv;
    const char* code;
    int exitStatus;
    std::optional<std::string> tessdata;
  } cases[] = {
      {"eight arguments",
       {kHelper, image, f.text(), "0", "0", f.temp(), "0", "0", "caption"}, "e1", 1, {}},
      {"ten arguments",
       {kHelper, image, f.text(), "0", "0", f.temp(), "0", "0", "caption", "1", "1"}, "e1", 1, {}},
      {"image mode 3",
       {kHelper, image, f.text(), "3", "0", f.temp(), "0", "0", "caption", "1"}, "e1", 1, {}},
      {"language not a number",
       {kHelper, image, f.text(), "0", "0", f.temp(), "chi", "0", "caption", "1"}, "e1", 1, {}},
      {"content box 2",
       {kHelper, image, f.text(), "0", "0", f.temp(), "0", "2", "caption", "1"}, "e1", 1, {}},
      {"text result over the image",
       {kHelper, image, image, "0", "0", f.temp(), "0", "0", "caption", "1"}, "e1", 1, {}},
      {"temporary image over the image",
       {kHelper, image, f.text(), "0", "0", image, "0", "0", "caption", "1"}, "e1", 1, {}},
      {"missing image", Arguments(f, {.image = scratch_.File("missing.tif")}), "e2", 2, {}},
      {"damaged image", Arguments(f, {.image = image}), "e2", 2, {}},
      {"no model for the language", Arguments(f, {.image = scratch_.File("demo")}), "e3", 3,
       emptyModels},
      {"text result in a missing folder",
       Arguments(f, {.image = scratch_.File("demo"), .text = f.folder + "missing/a.txt"}), "e5",
       5, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<ScopedEnv> models;
    if (c.tessdata) models.emplace("TESSDATA_PREFIX", *c.tessdata);
    fs::remove(f.text());
    const testing::ToolResult result = Run(c.argv);
    EXPECT_EQ(result.status, c.exitStatus) << result.err;
    const std::string status = Status();
    EXPECT_EQ(status.substr(0, 2), c.code) << status;
    EXPECT_GT(status.size(), 2u) << "no reason given";
    EXPECT_FALSE(fs::exists(f.text()));
    EXPECT_FALSE(fs::exists(f.document()));
    EXPECT_EQ(fs::exists(f.temp()), std::string(c.code) == "e1");
    EXPECT_EQ(ReadFile(image), "not an image");
  }
}

TEST_F(QhOcrTest, TheStatusGoesBesideTheHelperWithoutATemporaryImage) {
  const std::string helper = scratch_.MakeFolder("bin") + "qhocr";
  fs::copy_file(kHelper, helper);
  const testing::ToolResult result = testing::RunTool({helper, "only", "two"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(ReadFile(scratch_.File("bin/qhocr_ocrflag.txt")).substr(0, 2), "e1");
}

}  // namespace
}  // namespace pixdoc

namespace pixdoc {
namespace {

// The helper kept running takes page after page, in changing languages,
// and reads each exactly as its one-shot call does: the same text and the
// same layout document, byte for byte, from one process.
TEST_F(QhOcrTest, AKeptHelperReadsPageAfterPageAsItsOneShotCallDoes) {
  if (!ocrengine::EngineInstalled(9) || !ocrengine::EngineInstalled(2052)) {
    GTEST_SKIP() << "no English or Simplified Chinese model";
  }
  PIXDOC_REQUIRE_TOOLS("convert");
  struct Page {
    std::string image;
    std::string language;
  };
  const std::vector<Page> pages = {
      {scratch_.File("english.tif"), "2"},
      {scratch_.File("chinese.tif"), "0"},
      {scratch_.File("english.tif"), "2"},
  };
  ASSERT_TRUE(testing::RenderPage(pages[0].image, kDejaVu,
                                  {"The archive keeps every scanned page.", "Search by name."}));
  ASSERT_TRUE(testing::RenderPage(pages[1].image, kUMing, {"档案馆保存每一页扫描件", "按姓名检索"}));

  std::vector<std::pair<std::string, std::string>> oneShot;
  for (const Page& page : pages) {
    ExpectRecognised(Run(Arguments(files_, {.image = page.image, .language = page.language})));
    oneShot.emplace_back(ReadFile(files_.text()), ReadFile(files_.document()));
  }

  int pid = -1;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    SCOPED_TRACE(pages[i].image);
    fs::remove(files_.text());
    fs::remove(files_.document());
    std::vector<std::string> arguments =
        Arguments(files_, {.image = pages[i].image, .language = pages[i].language});
    arguments.erase(arguments.begin());
    const ProcessOutcome outcome = ocr::RunKeptHelper(kHelper, arguments);
    EXPECT_TRUE(outcome.Succeeded()) << DescribeOutcome(outcome);
    EXPECT_EQ(Status(), "ok");
    EXPECT_FALSE(fs::exists(files_.temp()));
    EXPECT_EQ(ReadFile(files_.text()), oneShot[i].first);
    EXPECT_EQ(ReadFile(files_.document()), oneShot[i].second);
    if (i == 0) pid = ocr::KeptHelperPid();
    EXPECT_EQ(ocr::KeptHelperPid(), pid) << "a new helper read the page";
  }
  ocr::ReleaseKeptHelper();
  EXPECT_EQ(ocr::KeptHelperPid(), -1);
}

}  // namespace
}  // namespace pixdoc
