#include "src/ocr/helper/ocr_environment_check.h"

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>
#include <utility>

#include "platform/ocrengine/engine_error.h"
#include "platform/ocrengine/ocr_languages.h"
#include "platform/ocrengine/orientation_reader.h"
#include "platform/ocrengine/vertical_text.h"
#include "src/ocr/helper/ocr_helper_files.h"
#include "src/ocr/helper/ocr_runner.h"
#include "src/ocr/helper/ocr_work_folder.h"
#include "src/ocr/page/recognizer.h"
#include "src/settings/conversion_settings.h"
#include "src/util/disk.h"
#include "src/util/paths.h"

namespace pixdoc::ocr {
namespace {

std::atomic<bool> environmentChecked{false};
// Why the last check failed, when the helper said so.
thread_local std::string lastFailure;
// The models the checks could not load or read with.
thread_local std::vector<std::string> damagedModels;

// The helper's code for a model the engine cannot load (qhocr/status_file.h).
constexpr char kModelNotLoaded[] = "e3";
constexpr char kOrientationModel[] = "osd";

void NoteDamaged(const std::string& model) {
  if (!model.empty() && std::find(damagedModels.begin(), damagedModels.end(), model) ==
                            damagedModels.end()) {
    damagedModels.push_back(model);
  }
}

// The model of the language of row `languageCode`, by the helper's range
// rule (a row outside 1 to 6 is row 0).
std::string LanguageModel(int languageCode) {
  const int row = languageCode >= 1 && languageCode <= 6 ? languageCode : 0;
  return ocrengine::ModelName(OcrLanguageId(row));
}

// Deletes the sample page the helper may leave, however the check ends.
class DemoSampleCleanup {
 public:
  explicit DemoSampleCleanup(std::string helperPath) : helperPath_(std::move(helperPath)) {}
  DemoSampleCleanup(const DemoSampleCleanup&) = delete;
  DemoSampleCleanup& operator=(const DemoSampleCleanup&) = delete;
  ~DemoSampleCleanup() {
    try {
      const std::string helperFile = ResolveHelperFile(helperPath_);
      if (PathKind(helperFile) != 1) return;  // recognised in this process: no sample
      DeleteFileRetry(HelperFilesFor(OcrWorkFolder(), helperFile, {}).demoSample, {});
    } catch (...) {
      // A sample that stays goes with the work folder at process end.
    }
  }

 private:
  std::string helperPath_;
};

}  // namespace

bool CheckOcrEnvironment(const std::string& helperPath, const std::string& expectedPhrase,
                         bool optionFlag) {
  if (environmentChecked.load()) return true;
  const std::string phrase = expectedPhrase.empty() ? "开发环境" : expectedPhrase;
  const DemoSampleCleanup cleanup(helperPath);
  const OcrResult result = RunOcr(
      {.imagePath = ProgramFolder() + "demo", .optionFlag = optionFlag, .helperPath = helperPath});
  // The models a run needs beyond the sample's (the chosen language's, its
  // vertical one, the orientation model) are the run's to check: see
  // src/run/ocr_models.h.
  const bool passed = result.recognised && result.text.find(phrase) != std::string::npos;
  if (passed) environmentChecked.store(true);
  if (result.status == kModelNotLoaded) NoteDamaged(LanguageModel(0));
  lastFailure = passed              ? std::string()
                : result.recognised ? "样张识别结果不含\"" + phrase + "\""
                                    : result.reason;
  return passed;
}

bool CheckOcrLanguage(const std::string& helperPath, int languageCode) {
  if (LanguageModel(languageCode) == LanguageModel(0)) return true;
  const DemoSampleCleanup cleanup(helperPath);
  const OcrResult result = RunOcr({.imagePath = ProgramFolder() + "demo",
                                   .helperPath = helperPath,
                                   .languageCode = languageCode});
  if (result.recognised) return true;
  if (result.status == kModelNotLoaded) NoteDamaged(LanguageModel(languageCode));
  lastFailure = result.reason;
  return false;
}

bool CheckVerticalModel(int languageCode) {
  const int languageId = OcrLanguageId(languageCode >= 1 && languageCode <= 6 ? languageCode : 0);
  if (!ocrengine::VerticalModelInstalled(languageId)) return true;
  const imaging::PixPtr blank(pixCreate(64, 64, 1));
  if (!blank) return false;
  try {
    ocrengine::VerticalReader reader;
    (void)reader.Read(languageId, blank.get(), {.left = 0, .top = 0, .right = 64, .bottom = 64});
    return true;
  } catch (const ocrengine::EngineError&) {
    NoteDamaged(ocrengine::VerticalModelName(languageId));
    return false;
  }
}

std::vector<std::string> DamagedOcrModels() { return damagedModels; }

void ForgetDamagedOcrModels() { damagedModels.clear(); }

std::string LastOcrCheckFailure() { return lastFailure; }

bool CheckOrientationEnvironment() {
  // A small blank page: the engine loads its model and finds nothing to judge.
  const imaging::PixPtr blank(pixCreate(64, 64, 1));
  if (!blank) return false;
  try {
    (void)ocrengine::ReadOrientation(blank.get());
    return true;
  } catch (const ocrengine::EngineError&) {
    if (ocrengine::OrientationModelInstalled()) NoteDamaged(kOrientationModel);
    return false;
  }
}

void ForgetOcrEnvironmentCheck() { environmentChecked.store(false); }

}  // namespace pixdoc::ocr
