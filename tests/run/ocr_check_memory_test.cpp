// The OCR check remembered across processes: a run whose helper and model
// match the remembered key does not check again; a replaced model file
// (whatever its size and times) or helper, another model folder or a
// missing model checks again; the
// memory file is written whole and only a regular file counts.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "src/ocr/helper/ocr_environment_check.h"
#include "src/run/ocr_check_memory.h"
#include "src/run/run_executor.h"
#include "tests/ocr/standin_helper_fixture.h"
#include "tests/support/file_contents.h"
#include "tests/support/private_home.h"
#include "tests/support/scoped_env.h"

namespace pixdoc {
namespace {

namespace fs = std::filesystem;

class OcrCheckMemory : public testing::StandinHelperTest {
 protected:
  void SetUp() override {
    StandinHelperTest::SetUp();
    home_.emplace(Scratch().File("home"));
    models_ = Scratch().MakeFolder("tessdata");
    for (const char* model : {"chi_sim", "chi_tra_vert", "jpn_vert", "kor_vert"}) {
      testing::WriteFile(models_ + model + ".traineddata", "model one");
    }
    // The check loads and reads the run's vertical model in this process:
    // a real one (the stand-in helper reads the others).
    const std::string vertical = "/usr/share/tesseract-ocr/5/tessdata/chi_sim_vert.traineddata";
    if (!fs::exists(vertical)) GTEST_SKIP() << "not installed: " << vertical;
    fs::copy_file(vertical, models_ + "chi_sim_vert.traineddata");
    tessdata_.emplace("TESSDATA_PREFIX", models_);
    helpers_.ocrHelperPath = InstallHelper();
    Script({"ok\t开发环境\t-\tdemo"});
  }
  void TearDown() override {
    tessdata_.reset();
    home_.reset();
    StandinHelperTest::TearDown();
  }

  // A run in a new process: nothing remembered in memory.
  bool CheckAsANewProcess() {
    ocr::ForgetOcrEnvironmentCheck();
    return helpers_.OcrHelperReady();
  }

  std::optional<testing::PrivateHome> home_;
  std::optional<testing::ScopedEnv> tessdata_;
  std::string models_;
  RunHelpers helpers_;
};

TEST_F(OcrCheckMemory, APassedCheckStandsUntilWhatItDependsOnChanges) {
  ASSERT_TRUE(CheckAsANewProcess());
  ASSERT_EQ(Starts().size(), 1u);
  ASSERT_TRUE(CheckAsANewProcess());
  EXPECT_EQ(Starts().size(), 1u) << "a remembered check ran again";

  struct Case {
    const char* change;
    void (*apply)(const std::string& models, const std::string& helper);
  };
  const Case cases[] = {
      {"model rewritten with the same size",
       [](const std::string& models, const std::string&) {
         // A time stamp of its own, whatever the file system's resolution.
         testing::WriteFile(models + "chi_sim.traineddata", "model two");
         const timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
         ASSERT_EQ(::utimensat(AT_FDCWD, (models + "chi_sim.traineddata").c_str(), times, 0), 0);
       }},
      {"model replaced by another of the same size and time",
       [](const std::string& models, const std::string&) {
         // Another language's model padded to the size, its time set back
         // to the one remembered: only what the file holds tells them apart.
         testing::WriteFile(models + "chi_sim.traineddata", "kor model");
         const timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
         ASSERT_EQ(::utimensat(AT_FDCWD, (models + "chi_sim.traineddata").c_str(), times, 0), 0);
       }},
      {"model rewritten within the same second",
       [](const std::string& models, const std::string&) {
         testing::WriteFile(models + "chi_sim.traineddata", "eng model");
         const timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 500000000}};
         ASSERT_EQ(::utimensat(AT_FDCWD, (models + "chi_sim.traineddata").c_str(), times, 0), 0);
       }},
      {"vertical model replaced",
       [](const std::string& models, const std::string&) {
         testing::WriteFile(models + "kor_vert.traineddata", "another vertical model");
       }},
      {"helper replaced",
       [](const std::string&, const std::string& helper) {
         std::string bytes = testing::ReadFile(helper);
         bytes.push_back('\0');
         fs::remove(helper);
         testing::WriteFile(helper, bytes);
         fs::permissions(helper, fs::perms::owner_all);
       }},
  };
  std::size_t starts = 1;
  for (const Case& c : cases) {
    c.apply(models_, helpers_.ocrHelperPath);
    ASSERT_TRUE(CheckAsANewProcess()) << c.change;
    EXPECT_EQ(Starts().size(), ++starts) << c.change << ": not checked again";
    ASSERT_TRUE(CheckAsANewProcess()) << c.change;
    EXPECT_EQ(Starts().size(), starts) << c.change << ": the new key was not remembered";
  }

  // Another model folder: checked again, and without a model never
  // remembered, so that a missing model is found at every start.
  const std::string other = Scratch().MakeFolder("other-tessdata");
  const testing::ScopedEnv otherModels("TESSDATA_PREFIX", other);
  Script({"E1no model\t-\t-"});
  EXPECT_FALSE(CheckAsANewProcess());
  EXPECT_FALSE(CheckAsANewProcess());
  EXPECT_EQ(Starts().size(), starts + 4) << "two checks of two attempts each";
}

// A model the helper says it cannot load ("e3") fails the check, named with
// its package: the sample's own, or the run's language's, which the check
// reads after the sample.
TEST_F(OcrCheckMemory, AModelTheHelperCannotLoadIsNamed) {
  testing::WriteFile(models_ + "eng.traineddata", "model one");
  ConversionSettings english;
  english.TwoLayer = true;
  english.OcrLanguage = 2;
  english.Turning = PageTurning::Never;
  struct Case {
    std::vector<std::string> script;
    std::string failure;
  };
  const Case cases[] = {
      {{"ok\t开发环境\t-\tdemo", "e3ocr识别插件没有安装!\t-\t-"},
       "OCR环境检查失败!OCR模型损坏:eng(Debian软件包 tesseract-ocr-eng)"},
      {{"e3ocr识别插件没有安装!\t-\t-"},
       "OCR环境检查失败!OCR模型损坏:chi_sim(Debian软件包 tesseract-ocr-chi-sim)"},
  };
  // The script's lines answer the starts counted from the test's first
  // (the last line repeats): the first case starts with the sample.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failure);
    Script(c.script);
    ocr::ForgetOcrEnvironmentCheck();
    EXPECT_FALSE(helpers_.OcrEnvironmentReady(english));
    EXPECT_EQ(RunHelpers::OcrEnvironmentFailure(english), c.failure);
  }
  // The run's language's model is read by the helper: its row is the
  // helper's sixth argument.
  Script({"ok\t开发环境\t-\tdemo"});
  ocr::ForgetOcrEnvironmentCheck();
  const std::size_t before = Starts().size();
  EXPECT_TRUE(helpers_.OcrEnvironmentReady(english));
  const std::vector<testing::HelperStart> starts = Starts();
  ASSERT_EQ(starts.size(), before + 2);
  EXPECT_EQ(starts.back().args.at(5), "2");
}

TEST_F(OcrCheckMemory, OnlyTheWholeKeyInARegularFileCounts) {
  const std::string folder = home_->DeploymentRoot();
  const std::optional<std::string> key = OcrCheckKey(helpers_.ocrHelperPath);
  ASSERT_TRUE(key);
  EXPECT_FALSE(OcrCheckRemembered(folder, *key));

  RememberOcrCheck(folder, *key);
  EXPECT_TRUE(OcrCheckRemembered(folder, *key));
  EXPECT_EQ(testing::ReadFile(OcrCheckMemoryFile(folder)), *key);
  EXPECT_FALSE(OcrCheckRemembered(folder, *key + "more"));
  EXPECT_FALSE(OcrCheckRemembered(folder, key->substr(0, key->size() - 1)));

  // Nothing but the file itself is left in the folder.
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    EXPECT_TRUE(entry.path() == OcrCheckMemoryFile(folder) || entry.is_directory())
        << entry.path();
  }

  fs::remove(OcrCheckMemoryFile(folder));
  fs::create_symlink(Scratch().File("elsewhere"), OcrCheckMemoryFile(folder));
  testing::WriteFile(Scratch().File("elsewhere"), *key);
  EXPECT_FALSE(OcrCheckRemembered(folder, *key)) << "a link was followed";
}

}  // namespace
}  // namespace pixdoc
