#include "platform/ocrengine/tess_api.h"

#include <tesseract/baseapi.h>

#include "platform/ocrengine/engine_error.h"
#include "platform/ocrengine/ocr_languages.h"

namespace pixdoc::ocrengine {
namespace {

// Settings of layout analysis per language, chosen by measurement on the
// printed pages of bench/ocr. Korean: layout analysis takes lines of Hangul
// for vertical text, which it reads turned, or for a table; the tesseract
// command read 83 % of the words of the A4 Korean page and 7 % of the short
// one, and recognition had to read the page a second time as one block.
// With its layout model for Chinese, Japanese and Korean (characters of
// fixed pitch) it finds the true lines and reads every word in one reading.
// Chinese reads the same with it and Japanese loses characters (98.6 % to
// 97.1 %), so they keep the default.
// Latin and Cyrillic print is taken for proportional: the search for
// fixed-pitch rows (4.7 % of the instructions of an English A4 page) only
// guides the legacy recogniser's word splitting, and the LSTM recogniser
// reads the same words without it: the same recall on the pages of
// English, French and Russian, and the same text, word for word, on every
// real scan of tests/data/real_scans. Chinese, Japanese and Korean are set
// in characters of one pitch, and the short Japanese page lost a character
// without the search: they keep it. That setting is one of the engine's
// globals, not the instance's, so it is set either way at every load.
void SetLayoutFor(tesseract::TessBaseAPI& api, const std::string& model) {
  if (model == "kor") api.SetVariable("textord_use_cjk_fp_model", "1");
  const bool proportional = model == "eng" || model == "fra" || model == "rus";
  api.SetVariable("textord_all_prop", proportional ? "1" : "0");
}

}  // namespace

std::string EngineVersion() { return tesseract::TessBaseAPI::Version(); }

void LoadModel(tesseract::TessBaseAPI& api, const std::string& model) {
  api.End();
  // Debian's models hold only the LSTM recogniser; the legacy engine would
  // fail to load from them.
  if (api.Init(TessdataFolder().c_str(), model.c_str(), tesseract::OEM_LSTM_ONLY) != 0) {
    throw EngineError(EngineErrorKind::NotInstalled,
                      "OCR model " + model + " in " + TessdataFolder() + " cannot be loaded");
  }
  // The engine's progress and resolution notes would go to standard error,
  // which belongs to the program that embeds us.
  api.SetVariable("debug_file", "/dev/null");
}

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
  LoadModel(*api_, model);
  SetLayoutFor(*api_, model);
  loadedLanguage_ = languageId;
}

}  // namespace pixdoc::ocrengine
