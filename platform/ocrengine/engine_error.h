// The one error type of the OCR engine layer. "Nothing recognisable" is not
// an error (see OcrImage::Ocr); these are the cases where recognition could
// not run at all. The caller translates them into its own messages once.
#pragma once

#include <stdexcept>
#include <string>

namespace pixdoc::ocrengine {

enum class EngineErrorKind {
  NotInstalled,      // no usable model for the language (or an unknown language id)
  UnreadableImage,   // missing file, not a TIFF, no frame, damaged or too large
  RecognitionFailed  // the engine refused the page
};

class EngineError : public std::runtime_error {
 public:
  EngineError(EngineErrorKind kind, const std::string& message)
      : std::runtime_error(message), kind_(kind) {}
  [[nodiscard]] EngineErrorKind Kind() const { return kind_; }

 private:
  EngineErrorKind kind_;
};

}  // namespace pixdoc::ocrengine
