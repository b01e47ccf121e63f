// The models a run's OCR check asks for: only those the run loads, each
// missing one named with the Debian package that brings it, and a run that
// lacks one refused before any helper starts.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "src/run/ocr_models.h"
#include "src/run/run_executor.h"
#include "tests/support/scoped_env.h"
#include "tests/support/scratch_folder.h"

namespace pixdoc {
namespace {

// Builds settings that differ only in the three fields these cases vary; every other field keeps
// the default a ConversionSettings is built with.
ConversionSettings Settings(bool twoLayer, int language, PageTurning turning) {
  ConversionSettings settings;
  settings.TwoLayer = twoLayer;
  settings.OcrLanguage = language;
  settings.Turning = turning;
  return settings;
}

TEST(OcrModels, OnlyTheModelsOfTheRunAreNeededAndTheMissingOnesAreNamed) {
  // Each case pairs the model files placed in the folder with the settings and the exact check
  // text expected; a text that is only the fixed prefix means nothing is missing.
  struct Case {
    const char* what;
    std::vector<std::string> installed;
    ConversionSettings settings;
    std::string failure;
  };
  const std::vector<std::string> englishOnly{"chi_sim", "eng"};
  // Adding vertical and orientation models leaves the fourth case short of exactly one model.
  const std::vector<std::string> withVertical{"chi_sim", "chi_sim_vert", "eng", "jpn", "osd"};
  const Case cases[] = {
      {"English, not turned: no vertical, no orientation model", englishOnly,
       Settings(true, 2, PageTurning::Never), "OCR环境检查失败!"},
      {"English, turned: the orientation model", englishOnly,
       Settings(true, 2, PageTurning::TwoLayerOnly),
       "OCR环境检查失败!缺少OCR模型:osd(Debian软件包 tesseract-ocr-osd)"},
      {"simplified Chinese: its vertical model", englishOnly,
       Settings(true, 0, PageTurning::Never),
       "OCR环境检查失败!缺少OCR模型:chi_sim_vert(Debian软件包 tesseract-ocr-chi-sim-vert)"},
      {"Japanese: its model and its vertical model, not the others", withVertical,
       Settings(true, 4, PageTurning::TwoLayerOnly),
       "OCR环境检查失败!缺少OCR模型:jpn_vert(Debian软件包 tesseract-ocr-jpn-vert)"},
      {"Korean on an empty folder: every model it loads", {},
       Settings(true, 3, PageTurning::Always),
       "OCR环境检查失败!缺少OCR模型:chi_sim(Debian软件包 tesseract-ocr-chi-sim),"
       "kor(Debian软件包 tesseract-ocr-kor),kor_vert(Debian软件包 tesseract-ocr-kor-vert),"
       "osd(Debian软件包 tesseract-ocr-osd)"},
      {"turning without a text layer: the orientation model only", {"osd"},
       Settings(false, 3, PageTurning::Always), "OCR环境检查失败!"},
      {"no text layer, no turning: nothing", {}, Settings(false, 0, PageTurning::TwoLayerOnly),
       "OCR环境检查失败!"},
  };
  for (const Case& c : cases) {
    // A fresh scratch folder per case, so files written for one case never count as installed in
    // the next.
    testing::ScratchFolder models;
    for (const std::string& model : c.installed) {
      std::ofstream(models.Path() + "/" + model + ".traineddata") << "model";
    }
    // The guard lives to the end of the loop body, so each case's check sees only that case's
    // folder through TESSDATA_PREFIX.
    const testing::ScopedEnv prefix("TESSDATA_PREFIX", models.Path());
    EXPECT_EQ(OcrCheckFailureText(c.settings), c.failure) << c.what;
    // Ties the two functions together: the missing list is empty exactly when the check text is
    // the bare prefix.
    EXPECT_EQ(MissingOcrModels(c.settings).empty(), c.failure == "OCR环境检查失败!") << c.what;
  }
}

// A missing model fails the run's check at once: the helper given (which
// does not exist) is never started or deployed.
TEST(OcrModels, AMissingModelFailsTheCheckBeforeTheHelper) {
  testing::ScratchFolder models;
  // Only chi_sim and eng are present; the first settings below match the third case above, which
  // reports chi_sim_vert missing.
  std::ofstream(models.Path() + "/chi_sim.traineddata") << "model";
  std::ofstream(models.Path() + "/eng.traineddata") << "model";
  const testing::ScopedEnv prefix("TESSDATA_PREFIX", models.Path());
  const RunHelpers helpers{.ocrHelperPath = models.Path() + "/no-such-helper"};
  EXPECT_FALSE(helpers.OcrEnvironmentReady(Settings(true, 0, PageTurning::Never)));
  // A turning run without a text layer still fails here, since the assertion expects a model
  // beyond these two.
  EXPECT_FALSE(helpers.OcrEnvironmentReady(Settings(false, 2, PageTurning::Always)));
}

}  // namespace
}  // namespace pixdoc
