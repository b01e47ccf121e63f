#include "src/ocr/ocr_environment_check.h"

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>
#include <utility>

#include "platform/ocrengine/engine_error.h"
#include "platform/ocrengine/ocr_languages.h"
#include "platform/ocrengine/orientation_reader.h"
#include "platform/ocrengine/vertical_text.h"
#include "src/ocr/ocr_helper_files.h"
#include "src/ocr/ocr_runner.h"
#include "src/ocr/ocr_work_folder.h"
#include "src/ocr/recognizer.h"
#include "src/settings/conversion_settings.h"
#include "src/util/disk.h"
#include "src/util/paths.h"

namespace pixdoc::ocr {
namespace {

std::atomic<bool> environmentChecked{false};
// Why the last check failed, when the helper said so.
thread_local std::string lastFailure;

// A helper's report without its two-character status code ("e3...").
std::string ReasonOf(const std::string& report) {
  const bool coded = report.size() >= 2 && report[0] == 'e' && report[1] >= '0' && report[1] <= '9';
  return coded ? report.substr(2) : report;
}

// The Debian package that installs a model: "chi_sim_vert" comes with
// tesseract-ocr-chi-sim-vert.
std::string PackageOf(std::string model) {
  for (char& c : model) {
    if (c == '_') c = '-';
  }
  return "tesseract-ocr-" + model;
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
  std::string text;
  const bool recognised = RunOcr(nullptr, ProgramFolder() + "demo", optionFlag, false, {},
                                 helperPath, 0, nullptr, text);
  // Pages set in vertical columns are read with the vertical models of
  // Chinese, Japanese and Korean: they belong to a working set-up.
  const bool passed = recognised && text.find(phrase) != std::string::npos &&
                      ocrengine::VerticalModelsInstalled();
  if (passed) environmentChecked.store(true);
  lastFailure.clear();
  if (!passed && !recognised) lastFailure = ReasonOf(text);
  if (!passed && recognised && text.find(phrase) == std::string::npos) {
    lastFailure = "样张识别结果不含\"" + phrase + "\"";
  }
  return passed;
}

std::string LastOcrCheckFailure() { return lastFailure; }

std::string MissingOcrModels(bool orientation) {
  std::vector<std::string> names{ocrengine::ModelName(OcrLanguageId(0))};
  for (int code = kOcrLanguageRange.minimum; code <= kOcrLanguageRange.maximum; ++code) {
    const std::string vertical = ocrengine::VerticalModelName(OcrLanguageId(code));
    if (!vertical.empty() && std::find(names.begin(), names.end(), vertical) == names.end()) {
      names.push_back(vertical);
    }
  }
  if (orientation) names.emplace_back("osd");
  std::string missing;
  for (const std::string& name : names) {
    const std::string model = ocrengine::TessdataFolder() + name + ".traineddata";
    if (PathKind(model) == 1) continue;
    if (!missing.empty()) missing += ",";
    missing += model + "(软件包" + PackageOf(name) + ")";
  }
  return missing.empty() ? std::string() : "缺少OCR模型文件:" + missing;
}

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
