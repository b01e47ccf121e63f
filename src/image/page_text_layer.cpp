#include "src/image/page_text_layer.h"

#include <array>
#include <cstdint>
#include <utility>

#include <leptonica/allheaders.h>

#include "platform/ocrengine/tiff_page.h"
#include "platform/os/message_pump.h"
#include "src/image/page_turn.h"
#include "src/ocr/helper/ocr_runner.h"
#include "src/ocr/layout/layout_document.h"
#include "src/ocr/layout/side_files.h"
#include "src/ocr/page/page_orientation.h"
#include "src/ocr/text_layer/text_layer.h"
#include "src/util/disk.h"
#include "src/util/error.h"
#include "src/util/paths.h"

namespace pixdoc {

namespace {

// The page as the text layer sees it: upright, sized in its own points and
// measured in its own pixels.
struct UprightPage {
  int resolution;          // across the upright page
  int verticalResolution;  // down it
  int height;              // points
};

// The clockwise turn the page is shown with when it is read turned by
// `turn`: the stored image's own and that one.
int ShownTurn(const PageTextLayerInput& input, int turn) { return (input.sourceTurn + turn) % 360; }

UprightPage UprightPageOf(const PageTextLayerInput& input, int turn) {
  const int shown = ShownTurn(input, turn);
  if (shown == 90 || shown == 270) {
    return {input.verticalResolution, input.resolution, input.pageWidth};
  }
  return {input.resolution, input.verticalResolution, input.pageHeight};
}

// Whether the recogniser takes a page of this size (turned or not): the
// page image it is handed must fit its limits on either side and in area.
bool Recognisable(PIX* page) {
  if (page == nullptr) return true;
  const long long width = pixGetWidth(page), height = pixGetHeight(page);
  return width <= ocrengine::kMaxPageSide && height <= ocrengine::kMaxPageSide &&
         width * height <= ocrengine::kMaxPagePixels;
}

// What the OCR runner is asked for the page in the view, turned upright
// first when the page is shown turned (`turned` then holds the turned copy).
// The page image goes to the recogniser with the resolution the page was
// sized with; glyph sizes are judged by it.
ocr::OcrRequest RecognitionRequest(const PageTextLayerInput& input, int turn, int resolution,
                                   imaging::PixPtr& turned) {
  PIX* page = input.view.Bitmap();
  if (page && turn != 0) {
    turned = ocr::TurnedPage(page, turn);
    page = turned.get();
  }
  return {.bitmap = page,
          .caption = FileNameOf(input.sourcePath, true),
          .helperPath = input.ocrHelperPath,
          .languageCode = input.settings.OcrLanguage,
          .resolution = resolution};
}

// Recognises the page as it stands: the recognition begun ahead, else now.
ocr::OcrResult ReadAsItStands(const PageTextLayerInput& input, ocr::LayoutDocument& document) {
  if (input.storedReading != nullptr) return input.storedReading->Take(document);
  imaging::PixPtr unused;
  ocr::OcrRequest request =
      RecognitionRequest(input, 0, UprightPageOf(input, 0).resolution, unused);
  request.document = &document;
  return ocr::RunOcr(request);
}

// Recognises the page turned by `turn`.
ocr::OcrResult ReadTurned(const PageTextLayerInput& input, int turn,
                          ocr::LayoutDocument& document) {
  imaging::PixPtr turned;
  ocr::OcrRequest request =
      RecognitionRequest(input, turn, UprightPageOf(input, turn).resolution, turned);
  request.document = &document;
  return ocr::RunOcr(request);
}

// Recognises the page upright, and settles a proposed turn by the words:
// the page is read both ways and the turn kept only when the turned page
// reads clearly better. `outcome.turn` comes out as the turn the words
// were read at.
void RecognisePage(const PageTextLayerInput& input, ocr::LayoutDocument& document,
                   PageTextOutcome& outcome) {
  outcome.turn = 0;
  ocr::OcrResult result = ReadAsItStands(input, document);
  if (input.turn != 0) {
    ocr::LayoutDocument turnedWords;
    const ocr::OcrResult turned = ReadTurned(input, input.turn, turnedWords);
    const ocr::TurnByWords verdict =
        !turned.recognised ? ocr::TurnByWords::AsItIs
        : !result.recognised ? ocr::TurnByWords::Turned
                             : ocr::CompareTurnByWords(document, turnedWords);
    if (verdict == ocr::TurnByWords::Turned) {
      document = std::move(turnedWords);
      result = turned;
      outcome.turn = input.turn;
    }
    outcome.turnUnsure = verdict == ocr::TurnByWords::Unsure;
  }
  if (!result.recognised) throw Error(kRecognitionFailed + result.reason);
}

// The words over the page; on a turned page in the coordinates of its
// upright view, laid onto the stored page by a matrix.
void PlaceWords(const PageTextLayerInput& input, int turn, const ocr::LayoutDocument& document) {
  const UprightPage upright = UprightPageOf(input, turn);
  const auto place = [&] {
    ocr::PlaceOcrTextLayer(input.pdf, document,
                           static_cast<std::uint8_t>(input.settings.OcrLanguage),
                           input.settings.TextRed, upright.resolution, upright.verticalResolution,
                           upright.height);
  };
  const int shown = ShownTurn(input, turn);
  if (shown == 0) {
    place();
    return;
  }
  const PdfEntryPoints& api = PdfApi();
  const std::array<double, 6> m = UprightViewMatrix(shown, input.pageWidth, input.pageHeight);
  api.PDF_save(input.pdf);
  api.PDF_concat(input.pdf, m[0], m[1], m[2], m[3], m[4], m[5]);
  place();
  api.PDF_restore(input.pdf);
}

}  // namespace

StoredPageReading::StoredPageReading(std::unique_ptr<ocr::OcrInProgress> begun)
    : begun_(std::move(begun)) {}

void StoredPageReading::Wait() {
  if (result_) return;
  if (!begun_) {
    result_.emplace();
    return;
  }
  const std::unique_ptr<ocr::OcrInProgress> begun = std::move(begun_);
  result_ = begun->Finish(&words_);
}

const ocr::LayoutDocument* StoredPageReading::Words() {
  Wait();
  return result_->recognised ? &words_ : nullptr;
}

ocr::OcrResult StoredPageReading::Take(ocr::LayoutDocument& document) {
  Wait();
  document = std::move(words_);
  words_ = ocr::LayoutDocument();
  return std::exchange(*result_, ocr::OcrResult{});
}

std::unique_ptr<StoredPageReading> BeginPageRecognition(const PageTextLayerInput& input) {
  if (EntryExists(ocr::SideDocumentPath(input.sourcePath))) return nullptr;
  if (!Recognisable(input.view.Bitmap())) return nullptr;
  // As stored, the page is as wide as its horizontal resolution says.
  imaging::PixPtr unused;
  std::unique_ptr<ocr::OcrInProgress> begun =
      ocr::BeginOcr(RecognitionRequest(input, 0, input.resolution, unused));
  if (!begun) return nullptr;
  return std::make_unique<StoredPageReading>(std::move(begun));
}

PageTextOutcome AddPageTextLayer(const PageTextLayerInput& input) {
  os::PumpMessages();
  ocr::LayoutDocument document;
  PageTextOutcome outcome{.turn = input.turn};
  // A document beside the source is the text of every one of its pages:
  // nothing is recognised.
  const std::string sideFile = ocr::SideDocumentPath(input.sourcePath);
  const bool recognised = !EntryExists(sideFile);
  if (!recognised) {
    document.Load(sideFile);
  } else {
    if (!Recognisable(input.view.Bitmap())) {
      // No words confirm the proposed turn either.
      return {.recognisable = false, .turn = 0};
    }
    RecognisePage(input, document, outcome);
  }
  if (!document.IsEmpty()) PlaceWords(input, outcome.turn, document);
  if (input.keptWords) *input.keptWords = {std::move(document), recognised};
  os::PumpMessages();
  return outcome;
}

}  // namespace pixdoc
