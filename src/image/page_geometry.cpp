/*
 * Resolves page resolutions, a missing axis taking the other's and both the default, and turns
 * pixels into whole PDF points.
 */
#include "src/image/page_geometry.h"

#include <algorithm>

#include "platform/imaging/frame_params.h"
#include "src/util/round_half_even.h"

namespace pixdoc {

int EffectiveResolution(int dpi) { return dpi > 0 ? dpi : imaging::kDefaultResolution; }

PageResolution PageResolutionOf(int xdpi, int ydpi) {
  if (xdpi <= 0) xdpi = ydpi;
  if (ydpi <= 0) ydpi = xdpi;
  return {EffectiveResolution(xdpi), EffectiveResolution(ydpi)};
}

// 1700 pixels at 200 dpi: 8.5 × 72 = 612 points, ties rounding to even.
long long PagePoints(int pixels, int dpi) {
  return RoundHalfEven(static_cast<double>(pixels) / EffectiveResolution(dpi) * 72);
}

long long PageSidePoints(int pixels, int dpi) {
  return std::max(PagePoints(pixels, dpi), 1LL);
}

}  // namespace pixdoc
