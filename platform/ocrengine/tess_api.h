// Ownership of one Tesseract instance, loaded for one language at a time.
// TessBaseAPI is not thread-safe: an instance serves one thread.
#pragma once

#include <memory>
#include <string>

namespace tesseract {
class TessBaseAPI;
}

namespace pixdoc::ocrengine {

// The engine's version as it reports it ("5.3.0").
[[nodiscard]] std::string EngineVersion();

// Loads the LSTM model `model` of TessdataFolder() into `api`, after ending
// what it held; the engine's notes go nowhere. Throws
// EngineError(NotInstalled) when the engine cannot load it.
void LoadModel(tesseract::TessBaseAPI& api, const std::string& model);

class TessApi {
 public:
  TessApi();
  ~TessApi();  // End(), then the instance is freed
  TessApi(const TessApi&) = delete;
  TessApi& operator=(const TessApi&) = delete;

  // Loads the language's LSTM model from TessdataFolder() unless it is the
  // one already loaded. Throws EngineError(NotInstalled) for an unknown id,
  // a missing model or one the engine cannot load.
  void LoadLanguage(int languageId);

  tesseract::TessBaseAPI& Api() { return *api_; }

 private:
  std::unique_ptr<tesseract::TessBaseAPI> api_;
  int loadedLanguage_ = -1;
};

}  // namespace pixdoc::ocrengine
