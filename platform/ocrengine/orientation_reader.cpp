#include "platform/ocrengine/orientation_reader.h"

#include <malloc.h>
#include <tesseract/baseapi.h>

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "platform/imaging/pix_ptr.h"
#include "platform/ocrengine/engine_error.h"
#include "platform/ocrengine/ocr_languages.h"

namespace pixdoc::ocrengine {
namespace {

constexpr char kModel[] = "osd";

std::string ModelPath() { return TessdataFolder() + kModel + ".traineddata"; }

// One engine per thread, loaded with the orientation model at its first
// page; a failed load is tried again at the next page.
class OrientationEngine {
 public:
  ~OrientationEngine() { Release(); }

  void Release() {
    if (api_) api_->End();
    api_.reset();
    folder_.clear();
  }

  tesseract::TessBaseAPI& Api() {
    if (api_ && folder_ == TessdataFolder()) return *api_;
    Release();
    if (!OrientationModelInstalled()) {
      throw EngineError(EngineErrorKind::NotInstalled,
                        "the orientation model is not installed: " + ModelPath());
    }
    auto api = std::make_unique<tesseract::TessBaseAPI>();
    // The orientation model holds only the classic classifier.
    if (api->Init(TessdataFolder().c_str(), kModel, tesseract::OEM_TESSERACT_ONLY) != 0) {
      api->End();
      throw EngineError(EngineErrorKind::NotInstalled,
                        "the orientation model cannot be loaded: " + ModelPath());
    }
    api->SetVariable("debug_file", "/dev/null");
    api->SetPageSegMode(tesseract::PSM_OSD_ONLY);
    api_ = std::move(api);
    folder_ = TessdataFolder();
    return *api_;
  }

 private:
  std::unique_ptr<tesseract::TessBaseAPI> api_;
  std::string folder_;
};

OrientationEngine& ThreadEngine() {
  thread_local OrientationEngine engine;
  return engine;
}

// Tesseract names the orientation by the counter-clockwise angle the text
// stands at; the page is made upright by turning it that far clockwise back
// (the "Rotate" of its own report).
int UprightTurnOf(int orientationDegrees) { return (360 - orientationDegrees % 360) % 360; }

}  // namespace

bool OrientationModelInstalled() {
  std::error_code ec;
  return std::filesystem::is_regular_file(ModelPath(), ec);
}

OrientationReading ReadOrientation(PIX* page, const OrientationEffort& effort) {
  if (page == nullptr) throw EngineError(EngineErrorKind::RecognitionFailed, "no page image");
  tesseract::TessBaseAPI& api = ThreadEngine().Api();
  OrientationReading reading;
  imaging::PixPtr half;
  if (effort.halfScale) {
    // A bilevel page stays bilevel: a pixel of the half page is black when
    // any of its four is.
    half.reset(pixGetDepth(page) == 1 ? pixReduceRankBinary2(page, 1, nullptr)
                                      : pixScale(page, 0.5f, 0.5f));
    if (!half) throw EngineError(EngineErrorKind::RecognitionFailed, "cannot scale the page");
  }
  api.SetVariable("min_characters_to_try", std::to_string(effort.characters).c_str());
  api.SetImage(half ? half.get() : page);
  int degrees = 0;
  float confidence = 0;
  const char* script = nullptr;
  float scriptConfidence = 0;
  const bool judged =
      api.DetectOrientationScript(&degrees, &confidence, &script, &scriptConfidence);
  if (judged) {
    reading.judged = true;
    reading.uprightTurn = UprightTurnOf(degrees);
    reading.confidence = confidence;
    reading.script = script != nullptr ? script : "";
    reading.scriptConfidence = scriptConfidence;
  }
  api.Clear();
  return reading;
}

void ReleaseOrientationEngine() {
  ThreadEngine().Release();
  // The model is many small blocks; without a trim the C library keeps
  // their pages for later allocations and the process stays as large.
  malloc_trim(0);
}

}  // namespace pixdoc::ocrengine
