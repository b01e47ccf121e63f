// Turns the result of a finished Recognize() into our layout.
#pragma once

#include "platform/ocrengine/ocr_layout.h"

namespace tesseract {
class TessBaseAPI;
}

namespace pixdoc::ocrengine {

// Walks the words of the last recognition in reading order. Words without
// text are left out; a line or block without any word gets no id, so region
// and line ids have no gaps. A word's box ends where the next word of its
// line starts at the latest.
[[nodiscard]] OcrLayout ReadLayout(tesseract::TessBaseAPI& api);

}  // namespace pixdoc::ocrengine
