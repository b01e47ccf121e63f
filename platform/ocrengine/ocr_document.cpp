/*
 * Opens a TIFF page as a one-image document and recognises it with the document's own engine and
 * vertical reader, or the thread's kept pair. Ocr loads the language, measures skew, and reads a
 * straightened copy when the skew calls for it. The vertical reader then adds column text, words
 * are mapped back to page pixels, and the engine's page is cleared on every path before the layout
 * is stored.
 */
#include "platform/ocrengine/ocr_document.h"

#include <tesseract/baseapi.h>

#include <optional>
#include <stdexcept>

#include "platform/ocrengine/crooked_page.h"
#include "platform/ocrengine/kept_engine.h"
#include "platform/ocrengine/tess_api.h"
#include "platform/ocrengine/tiff_page.h"
#include "platform/ocrengine/vertical_text.h"

namespace pixdoc::ocrengine {

OcrImage::OcrImage(imaging::PixPtr page, TessApi& engine, VerticalReader* vertical)
    : page_(std::move(page)), engine_(&engine), vertical_(vertical) {}
OcrImage::OcrImage(OcrImage&&) noexcept = default;
OcrImage::~OcrImage() = default;

int OcrImage::Width() const { return pixGetWidth(page_.get()); }
int OcrImage::Height() const { return pixGetHeight(page_.get()); }

OcrOutcome OcrImage::Ocr(int languageId, Segmentation segmentation) {
  engine_->LoadLanguage(languageId);
  tesseract::TessBaseAPI& api = engine_->Api();
  OcrLayout layout;
  try {
    // A page scanned crooked is read straightened, and its words are put
    // back where they stand on the page.
    std::optional<StraightenedPage> straightened;
    if (const double skew = PageSkew(page_.get()); ReadStraightened(skew)) {
      // The copy lives in the optional until MapToPage is done, because `read` points into it.
      straightened.emplace(page_.get(), skew);
    }
    PIX* const read = straightened ? straightened->Page() : page_.get();
    layout = RecognisePage(api, read, segmentation);
    if (vertical_ != nullptr) {
      layout = WithVerticalText(std::move(layout), *vertical_, languageId, read, &api);
    }
    if (straightened) straightened->MapToPage(layout);
  } catch (...) {
    api.Clear();
    throw;
  }
  // The engine's copies of the page and its results are not needed any more.
  api.Clear();
  layout_ = std::move(layout);
  return layout_.words.empty() ? OcrOutcome::NothingRecognisable : OcrOutcome::Recognised;
}

OcrDocument::OcrDocument() {
  // The kept pair is borrowed. Otherwise the document owns both through unique_ptrs, so moving the
  // document keeps the addresses its images hold.
  if (EngineKeptLoaded()) {
    engine_ = &KeptEngine();
    vertical_ = &KeptVerticalReader();
  } else {
    ownEngine_ = std::make_unique<TessApi>();
    engine_ = ownEngine_.get();
    ownVertical_ = std::make_unique<VerticalReader>();
    vertical_ = ownVertical_.get();
  }
}
OcrDocument::OcrDocument(OcrDocument&&) noexcept = default;
OcrDocument& OcrDocument::operator=(OcrDocument&&) noexcept = default;
OcrDocument::~OcrDocument() = default;

OcrDocument OcrDocument::Create(const std::string& path) {
  imaging::PixPtr page = ReadTiffPage(path);
  OcrDocument document;
  // The image stores the engine and reader pointers set by the constructor.
  document.images_.emplace_back(std::move(page), *document.engine_, document.vertical_);
  return document;
}

OcrImage& OcrDocument::Image(int index) {
  if (index < 0 || index >= ImageCount()) {
    throw std::out_of_range("no image " + std::to_string(index) + " in the OCR document");
  }
  return images_[static_cast<std::size_t>(index)];
}

}  // namespace pixdoc::ocrengine
