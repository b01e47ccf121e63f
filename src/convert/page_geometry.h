// The size of a PDF page from a frame's pixels and resolutions.
#pragma once

namespace pixdoc {

// The resolution a frame is sized at: its own when above 0, otherwise the
// imaging layer's default for files that carry none (a resolution of 0 would
// leave the page size undefined).
int EffectiveResolution(int dpi);

// The resolutions a page is sized and placed at: the width follows the
// horizontal one, the height the vertical one, so a fax page (204 x 196 or
// 204 x 98 dpi) keeps the proportions of its sheet. A frame that states one
// direction only has square pixels; one that states neither is sized at
// EffectiveResolution's default.
struct PageResolution {
  int x = 0;
  int y = 0;
};
PageResolution PageResolutionOf(int xdpi, int ydpi);

// Round(pixels / dpi * 72) points, halves to even, at EffectiveResolution(dpi).
long long PagePoints(int pixels, int dpi);

// The side a page is begun with: PagePoints, but at least 1. A real frame
// smaller than half a point (a one-pixel line at 300 dpi, a picture marked
// 20000 dpi) would otherwise begin a page of side 0, which no PDF can hold;
// placing the image then gives the page the image's own size, and the PDF
// library writes sides below the 3 units readers accept as 3.
long long PageSidePoints(int pixels, int dpi);

}  // namespace pixdoc
