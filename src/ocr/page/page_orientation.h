// Which way up a page image stands: the engine's orientation reading and
// the rule that decides from it whether the page is turned upright.
#pragma once

#include <leptonica/allheaders.h>

#include <functional>

#include "platform/imaging/pix_ptr.h"
#include "platform/ocrengine/orientation_reader.h"
#include "src/ocr/layout/layout_document.h"

namespace pixdoc::ocr {

// The clockwise quarter turn (0, 90, 180 or 270) the converter takes from
// a full reading and the page's quick reading: the full reading's own when
// the engine judged the page and is sure of it, or fairly sure and the
// quick reading named the same turn; otherwise 0 (the page is left as it
// is).
[[nodiscard]] int UprightTurnOf(const ocrengine::OrientationReading& reading,
                                const ocrengine::OrientationReading& quick);

// The quick reading of `page`: at half its resolution when the page is
// large enough for its print to stay legible, with few character shapes.
[[nodiscard]] ocrengine::OrientationEffort QuickReadingEffort(PIX* page);

// The full reading of `page`: many character shapes, at the page's own
// resolution up to twice the size at which the quick reading halves it.
[[nodiscard]] ocrengine::OrientationEffort FullReadingEffort(PIX* page);

// Whether a quick reading settles the page: upright, and sure of it.
[[nodiscard]] bool SureUpright(const ocrengine::OrientationReading& quick);

// What the words recognised on a page as it stands say of its orientation:
// the words of three letters or more, those of them wider than tall (and
// not set in a vertical column), and the median confidence of the latter
// (-1 when there are none, or when the document gives none).
struct UprightEvidence {
  int words = 0;
  int wideWords = 0;
  int medianConfidence = -1;
};
[[nodiscard]] UprightEvidence UprightEvidenceOf(const LayoutDocument& document);

// Whether the words recognised on a page as it stands (a layout document)
// show it upright beyond doubt: enough words of three letters or more, of
// high confidence, nearly all of them wider than tall. A page upside down
// reads with low confidence; one turned by a quarter reads either so or,
// when the recogniser takes its lines for vertical text, in words taller
// than wide.
[[nodiscard]] bool ReadsUpright(const LayoutDocument& document);

// Reads `page` (the caller keeps it): a quick reading first, which leaves
// the page as it is when SureUpright; then, when `storedReading` is given,
// the words recognised on the page as it stands (it returns null when there
// are none), which leave it as it is when ReadsUpright; otherwise a full
// reading, decided by UprightTurnOf (the rule and its measurements are in
// page_orientation.cpp). In a two-layer run the turn is then confirmed by
// the page's words (CompareTurnByWords). `storedReading` may raise; its errors pass to the
// caller. A page the engine refuses, or
// one larger than it takes (tiff_page.h), is left as it is (0). Raises
// pixdoc::Error "ocr识别插件没有安装!" (kind OcrNotInstalled) when the
// orientation model is missing or cannot be loaded.
[[nodiscard]] int PageUprightTurn(
    PIX* page, const std::function<const LayoutDocument*()>& storedReading = {});

// The letters of the words read with confidence (50 or more; letters as
// UprightEvidenceOf counts them, every character of Chinese, Japanese and
// Korean text one), on lines that run across the page or in columns read
// with a vertical model: a line taller than wide and not vertical text is
// a line read sideways.
[[nodiscard]] int ConfidentLetters(const LayoutDocument& document);

// What the words of a page read as it stands and turned by a proposed turn
// say of that turn.
enum class TurnByWords {
  Turned,    // the turned page reads clearly better: it is shown turned
  AsItIs,    // the page as it stands reads clearly better
  Unsure,    // neither reads clearly better: the page stays as it stands
};
[[nodiscard]] TurnByWords CompareTurnByWords(const LayoutDocument& asItIs,
                                             const LayoutDocument& turned);

// `page` turned clockwise by `turn` degrees (0, 90, 180 or 270), keeping
// its resolutions (swapped across a quarter turn); a copy for 0.
[[nodiscard]] imaging::PixPtr TurnedPage(PIX* page, int turn);

}  // namespace pixdoc::ocr
