#include "src/ocr/helper/ocr_environment_check.h"

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>
#include <utility>

#include "platform/ocrengine/engine_error.h"
#include "platform/ocrengine/ocr_languages.h"
#include "platform/ocrengine/orientation_reader.h"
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
  lastFailure = passed              ? std::string()
                : result.recognised ? "样张识别结果不含\"" + phrase + "\""
                                    : result.reason;
  return passed;
}

std::string LastOcrCheckFailure() { return lastFailure; }

bool CheckOrientationEnvironment() {
  // A small blank page: the engine loads its model and finds nothing to judge.
  const imaging::PixPtr blank(pixCreate(64, 64, 1));
  if (!blank) return false;
  try {
    (void)ocrengine::ReadOrientation(blank.get());
    return true;
  } catch (const ocrengine::EngineError&) {
    return false;
  }
}

void ForgetOcrEnvironmentCheck() { environmentChecked.store(false); }

}  // namespace pixdoc::ocr
