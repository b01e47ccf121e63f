// The text-layer step of a two-layer PDF, run for each page between placing
// the image and ending the page: the page's words come from the layout
// document beside the source image when there is one, otherwise from the
// OCR runner, and are laid over the page image.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/imaging/image_view.h"
#include "src/ocr/helper/ocr_runner.h"
#include "src/ocr/layout/layout_document.h"
#include "src/pdf/pdflib_binding.h"
#include "src/settings/conversion_settings.h"

namespace pixdoc {

// The text of a failed recognition, followed by the runner's reason.
inline constexpr const char* kRecognitionFailed = "office_ocr识别失败!";

// The words a page got, kept for the text files beside the PDF.
struct PageWords {
  ocr::LayoutDocument document;  // in pixels of the upright page
  bool recognised = false;       // read by the recogniser, not from a side document
};

class StoredPageReading;

struct PageTextLayerInput {
  PdfHandle pdf;                  // the page is open
  const std::string& ocrHelperPath;
  const std::string& sourcePath;
  int pageHeight;                 // points, as stored
  int pageWidth;                  // points, as stored
  int resolution;                 // dots per inch the page's width was sized with
  int verticalResolution;         // and its height
  const ConversionSettings& settings;
  imaging::ImageView& view;       // holds the normalised frame
  // The clockwise turn proposed for the page (FindPageTurn): the page is
  // recognised upright and its words laid on the upright view when its
  // words confirm the turn (AddPageTextLayer).
  int turn = 0;
  // When set, receives the page's words after they were placed.
  PageWords* keptWords = nullptr;
  // The recognition of the page as stored, begun ahead
  // (BeginPageRecognition): its result is taken for the page as it stands,
  // and weighed against the turned page's when a turn is proposed.
  StoredPageReading* storedReading = nullptr;
  // The clockwise turn the stored image itself is shown with, which the view
  // holds already done: a source file that goes in as it stores its picture
  // while it says the picture is shown turned. The page's size and
  // resolutions above are then the stored image's, and the words lie on it
  // turned by sourceTurn + turn.
  int sourceTurn = 0;
};

// The recognition of a page as it is stored, begun before the page's image
// is encoded so that the recogniser reads it meanwhile. Its result is
// waited for once and kept: the orientation rule may read its words first,
// and the text layer takes them when the page is shown as stored.
class StoredPageReading {
 public:
  explicit StoredPageReading(std::unique_ptr<ocr::OcrInProgress> begun);

  // The words recognised, waited for at the first call; null when the
  // recognition failed (the text layer reports it) or was dropped. Raises
  // what OcrInProgress::Finish raises.
  [[nodiscard]] const ocr::LayoutDocument* Words();

  // The result for the text layer (once), its words moved into `document`.
  [[nodiscard]] ocr::OcrResult Take(ocr::LayoutDocument& document);

 private:
  void Wait();

  std::unique_ptr<ocr::OcrInProgress> begun_;
  std::optional<ocr::OcrResult> result_;
  ocr::LayoutDocument words_;
};

// Begins the recognition of the page as it is stored (the input's turn is
// not read), so that the recogniser reads it while the page's image is
// encoded and its turn is found; AddPageTextLayer takes the result. Null
// when nothing is begun: the page's words come from a layout document
// beside the source, the page is larger than the recogniser takes, or the
// recogniser runs in this process. Raises what the OCR runner raises when
// it cannot hand the page over.
[[nodiscard]] std::unique_ptr<StoredPageReading> BeginPageRecognition(
    const PageTextLayerInput& input);

// What became of a page's text layer.
struct PageTextOutcome {
  // False for a page larger than the recogniser takes (a side or an area
  // beyond its limits): it keeps its image without text.
  bool recognisable = true;
  // The clockwise turn the page is shown with: the input's when the page's
  // words confirmed it, else 0.
  int turn = 0;
  // A turn was proposed, and neither the page as it stands nor the page
  // turned read clearly better: the page stays as it was scanned.
  bool turnUnsure = false;
};

// Places the page's words. A page proposed turned (the input's turn) is
// recognised both turned and as it stands, and shown turned only when the
// turned page reads clearly better (ocr::CompareTurnByWords); otherwise it
// keeps its orientation and the words read as it stands. Raises
// kRecognitionFailed + the report when the runner fails, and the runner's,
// the layout document's and the text layer's own errors; a page on which
// nothing was recognised gets no text and is no error.
[[nodiscard]] PageTextOutcome AddPageTextLayer(const PageTextLayerInput& input);

}  // namespace pixdoc
