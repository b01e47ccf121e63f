// How a page is cut into blocks and lines before its lines are read.
#pragma once

#include <leptonica/allheaders.h>

#include "platform/ocrengine/ocr_layout.h"

namespace tesseract {
class TessBaseAPI;
}

namespace pixdoc::ocrengine {

enum class Segmentation {
  // Automatic layout analysis (columns, blocks, reading order); when the
  // words it finds cover little of the page's ink, the parts of the page
  // with the unread ink are read, and when they hold text (or the unread
  // ink lies all over the page) the page is read once more as one block
  // and the reading with clearly more characters is kept. This is what
  // recognition uses.
  AutomaticWithFallback,
  Automatic,    // layout analysis only
  SingleBlock,  // the whole page as one block of text lines
};

// Recognises `page` with the language already loaded into `api`. Throws
// EngineError(RecognitionFailed) when the engine refuses the page.
[[nodiscard]] OcrLayout RecognisePage(tesseract::TessBaseAPI& api, PIX* page,
                                      Segmentation segmentation);

}  // namespace pixdoc::ocrengine
