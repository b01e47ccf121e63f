// The OCR engine's object model: a document opened from a TIFF page, its
// images, recognition of an image in a language, and the image's layout.
//
// Not thread-safe: a document and its images serve one thread; use one
// document per thread (each holds its own engine instance, or uses the
// thread's kept one, kept_engine.h).
//
// Speed: the engine runs its own thread pool unless OMP_THREAD_LIMIT=1 is in
// the environment when the process starts (it is read before main, so
// setting it from inside has no effect). On a few cores one single-threaded
// process per core is several times faster than one multi-threaded
// process: start every process that recognises with OMP_THREAD_LIMIT=1.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/imaging/pix_ptr.h"
#include "platform/ocrengine/ocr_layout.h"
#include "platform/ocrengine/page_segmentation.h"

namespace pixdoc::ocrengine {

class TessApi;
class VerticalReader;

enum class OcrOutcome {
  Recognised,          // the layout holds at least one word
  NothingRecognisable  // the page was read and holds no text (blank, picture, noise)
};

class OcrImage {
 public:
  // `vertical`, when given, reads the page's vertical columns (Chinese,
  // Japanese, Korean) with the language's vertical model.
  OcrImage(imaging::PixPtr page, TessApi& engine, VerticalReader* vertical = nullptr);
  OcrImage(OcrImage&&) noexcept;
  ~OcrImage();

  // Recognises the image in a language (by language id, see
  // ocr_languages.h). Throws EngineError: NotInstalled when the language's
  // model is missing, RecognitionFailed when the engine refuses the page.
  // On success Layout() holds the result; NothingRecognisable leaves it
  // empty. A failed call leaves the previous layout untouched.
  [[nodiscard]] OcrOutcome Ocr(int languageId,
                               Segmentation segmentation = Segmentation::AutomaticWithFallback);

  [[nodiscard]] const OcrLayout& Layout() const { return layout_; }
  [[nodiscard]] int Width() const;
  [[nodiscard]] int Height() const;

 private:
  imaging::PixPtr page_;
  TessApi* engine_;
  VerticalReader* vertical_;
  OcrLayout layout_;
};

class OcrDocument {
 public:
  // Opens the first frame of the TIFF file at `path` (the pixels are read
  // now; the file is not kept open). Throws EngineError(UnreadableImage)
  // as ReadTiffPage does.
  [[nodiscard]] static OcrDocument Create(const std::string& path);

  OcrDocument(OcrDocument&&) noexcept;
  OcrDocument& operator=(OcrDocument&&) noexcept;
  ~OcrDocument();

  [[nodiscard]] int ImageCount() const { return static_cast<int>(images_.size()); }
  // 0 <= index < ImageCount(); throws std::out_of_range otherwise.
  [[nodiscard]] OcrImage& Image(int index);

 private:
  OcrDocument();
  // The images point at the engine, so they are declared after it and
  // destroyed before it; moving the document does not move the engine.
  // The engine and the vertical reader are the document's own, or the
  // thread's kept ones (kept_engine.h), which outlive the document.
  std::unique_ptr<TessApi> ownEngine_;
  TessApi* engine_ = nullptr;
  std::unique_ptr<VerticalReader> ownVertical_;
  VerticalReader* vertical_ = nullptr;
  std::vector<OcrImage> images_;
};

}  // namespace pixdoc::ocrengine
