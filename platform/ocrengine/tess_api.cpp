#include "platform/ocrengine/tess_api.h"

#include <tesseract/baseapi.h>

#include "platform/ocrengine/engine_error.h"
#include "platform/ocrengine/ocr_languages.h"

namespace pixdoc::ocrengine {

TessApi::TessApi() : api_(std::make_unique<tesseract::TessBaseAPI>()) {}

TessApi::~TessApi() { api_->End(); }

void TessApi::LoadLanguage(int languageId) {
  if (languageId == loadedLanguage_) return;
  const std::string model = ModelName(languageId);
  if (model.empty()) {
    throw EngineError(EngineErrorKind::NotInstalled,
                      "no OCR model for language id " + std::to_string(languageId));
  }
  if (!EngineInstalled(languageId)) {
    throw EngineError(EngineErrorKind::NotInstalled,
                      "OCR model " + model + " is not installed in " + TessdataFolder());
  }
  loadedLanguage_ = -1;
  api_->End();
  // Debian's models hold only the LSTM recogniser; the legacy engine would
  // fail to load from them.
  if (api_->Init(TessdataFolder().c_str(), model.c_str(), tesseract::OEM_LSTM_ONLY) != 0) {
    throw EngineError(EngineErrorKind::NotInstalled,
                      "OCR model " + model + " in " + TessdataFolder() + " cannot be loaded");
  }
  // The engine's progress and resolution notes would go to standard error,
  // which belongs to the program that embeds us.
  api_->SetVariable("debug_file", "/dev/null");
  loadedLanguage_ = languageId;
}

}  // namespace pixdoc::ocrengine
