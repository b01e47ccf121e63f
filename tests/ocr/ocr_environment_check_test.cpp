// The OCR environment check: the helper's answer on the built-in sample,
// the expected phrase, a success remembered for the process, and the
// in-process road when no helper is installed.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/imaging/pix_ptr.h"
#include "platform/ocrengine/ocr_languages.h"
#include "src/ocr/helper/ocr_environment_check.h"
#include "src/ocr/helper/ocr_work_folder.h"
#include "src/ocr/page/page_orientation.h"
#include "src/util/error.h"
#include "src/util/paths.h"
#include "tests/ocr/standin_helper_fixture.h"
#include "tests/support/scoped_env.h"
#include "tests/support/scratch_folder.h"

namespace pixdoc::ocr {
namespace {

using Strings = std::vector<std::string>;
using OcrEnvironmentCheck = testing::StandinHelperTest;

TEST_F(OcrEnvironmentCheck, RunsTheSampleOnceAndRemembersTheSuccess) {
  const std::string helper = InstallHelper();
  Script({"ok\t软件开发环境检查\t-\tdemo", "E1must not run\t-\t-"});

  ASSERT_TRUE(CheckOcrEnvironment(helper, {}, true));

  const std::string work = OcrWorkFolder();
  const std::vector<testing::HelperStart> starts = Starts();
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0].program, helper);
  EXPECT_EQ(starts[0].args,
            (Strings{ProgramFolder() + "demo", work + "demo.txt", "0", "0",
                     work + "qhocr_temp.tif", "0", "0", "第1次尝试--demo", "1"}));
  EXPECT_EQ(WorkFolderLeftovers(), Strings{}) << "the sample page stayed";

  EXPECT_TRUE(CheckOcrEnvironment(helper, {}, true));
  EXPECT_TRUE(CheckOcrEnvironment(Folder() + "missing", "other phrase", false));
  EXPECT_EQ(Starts().size(), 1u);
}

TEST_F(OcrEnvironmentCheck, AFailedCheckRunsAgainNextTime) {
  const std::string helper = InstallHelper();
  Script({"ok\tno phrase here\t-", "E1failure\t-\t-", "E1failure\t-\t-",
          "ok\t开发环境\t-"});

  EXPECT_FALSE(CheckOcrEnvironment(helper, {}, false));
  EXPECT_EQ(Starts().size(), 1u);
  EXPECT_FALSE(CheckOcrEnvironment(helper, {}, false));
  EXPECT_EQ(Starts().size(), 3u);
  EXPECT_TRUE(CheckOcrEnvironment(helper, {}, false));
  ASSERT_EQ(Starts().size(), 4u);
  EXPECT_EQ(Starts()[3].args[8], "0");
}

TEST_F(OcrEnvironmentCheck, ExpectedPhraseIsFoundExactly) {
  const std::string helper = InstallHelper();
  struct Case {
    std::string recognised, phrase;
    bool passes;
  };
  const Case cases[] = {
      {"Scanner Test Page", "Test", true},
      {"Scanner Test Page", "test", false},
      {"这是开发环境", "", true},
      {"这是开发", "", false},
      {"模式识别", "识别", true},
  };
  for (const Case& c : cases) {
    ForgetOcrEnvironmentCheck();
    Script({"ok\t" + c.recognised + "\t-"});
    EXPECT_EQ(CheckOcrEnvironment(helper, c.phrase, true), c.passes)
        << c.recognised << " / " << c.phrase;
  }
}

TEST_F(OcrEnvironmentCheck, WithoutTheHelperTheSampleCannotBeRecognisedInProcess) {
  std::string message;
  try {
    static_cast<void>(CheckOcrEnvironment(Folder() + "qhocr", {}, true));
  } catch (const Error& e) {
    message = e.what();
  }
  EXPECT_EQ(message, "图像信息获取失败!" + ProgramFolder() + "demo");
  EXPECT_EQ(Starts().size(), 0u);
}

}  // namespace
}  // namespace pixdoc::ocr

namespace pixdoc::ocr {
namespace {

// Turning pages needs the orientation model: the check loads it, and a
// folder of models without it fails the check and every page's reading,
// never a page silently left as it is. Back in a folder that has it, both
// work again.
TEST(OrientationEnvironmentCheck, LoadsTheOrientationModelOrFails) {
  EXPECT_TRUE(CheckOrientationEnvironment());
  const imaging::PixPtr blank(pixCreate(300, 300, 1));
  EXPECT_EQ(PageUprightTurn(blank.get()), 0);
  {
    testing::ScratchFolder models;
    const testing::ScopedEnv prefix("TESSDATA_PREFIX", models.Path());
    EXPECT_FALSE(CheckOrientationEnvironment());
    try {
      (void)PageUprightTurn(blank.get());
      ADD_FAILURE() << "a page was judged without the orientation model";
    } catch (const Error& error) {
      EXPECT_EQ(error.Message(), "ocr识别插件没有安装!");
      // The same failure as the recognizer's, so the helper reports it alike.
      EXPECT_EQ(error.Kind(), ErrorKind::OcrNotInstalled);
    }
  }
  EXPECT_TRUE(CheckOrientationEnvironment());
}

}  // namespace
}  // namespace pixdoc::ocr
