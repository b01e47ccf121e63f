// The size of a PDF page from a frame's pixels and horizontal resolution.
#pragma once

namespace pixdoc {

// The resolution a frame is sized at: its own when above 0, otherwise the
// imaging layer's default for files that carry none (a resolution of 0 would
// leave the page size undefined).
int EffectiveResolution(int dpi);

// Round(pixels / dpi * 72) points, halves to even, at EffectiveResolution(dpi).
// Width and height both take the horizontal resolution.
long long PagePoints(int pixels, int dpi);

}  // namespace pixdoc
