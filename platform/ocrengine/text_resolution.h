// The resolution the recogniser is told for a page whose resolution tag
// does not fit its text.
#pragma once

#include "platform/ocrengine/ocr_layout.h"

namespace pixdoc::ocrengine {

// The resolution (pixels per inch) at which the median height of the text
// lines of `layout` is that of ordinary print, when at the page's own
// `taggedResolution` those lines would be smaller than any print is set
// (a scan at 300 dpi tagged 1200 dpi reads as text of 2 points). 0 when
// the tag fits the text, when the page has none (the recogniser then
// estimates one itself) or when `layout` has no lines.
[[nodiscard]] int CredibleResolution(const OcrLayout& layout, int taggedResolution);

// The resolution the recogniser is told for a page tagged
// `taggedResolution`: the tag itself, or 0 (the recogniser then estimates
// the resolution from the height of the text) for a page that states none
// and for the two screen resolutions that software writes when it knows
// none, 72 and 96 (a file without a resolution is sized at 96 dpi). Told 96
// for a grey or colour scan of a page, the recogniser reads 0.64 to 0.96
// of the words it reads when it estimates (bench/ocr/colour_pages.sh).
[[nodiscard]] int RecognitionResolution(int taggedResolution);

}  // namespace pixdoc::ocrengine
