// A colour or grey page placed as mixed raster content: the background
// image, over it the ink, drawn through the JBIG2 mask either in its one
// colour or as the small ink-colour image.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/imaging/pix_ptr.h"
#include "src/image/page_geometry.h"
#include "src/image/work_files.h"
#include "src/pdf/pdflib_binding.h"

namespace pixdoc {

struct MixedRasterPageInput {
  PdfHandle pdf;                   // the page is open
  const std::string& encoderPath;  // the JBIG2 encoder
  WorkFiles& files;
  PIX* page;                       // the normalised frame, 32 bpp RGB
  PageResolution dpi;              // the page is sized and placed at these
  int bwFactor;                    // the JBIG2 threshold of the mask, as for black-and-white pages
  double colourRate;               // the JPEG 2000 rate the page would have whole
  // The size of the page made the ordinary way, asked for once the layers
  // are made (none: the layers are not compared).
  std::function<std::uint64_t()> ordinaryBytes = {};
};

// Places the page in layers and returns true, or returns false, having
// placed nothing, when the page is mostly picture or its layers together
// are not smaller than ordinaryBytes() (it then goes the ordinary way). Raises the texts of the encoder, of a failed image save
// ("图像保存失败!" + file) and of the library's image load.
[[nodiscard]] bool PlaceMixedRasterPage(const MixedRasterPageInput& input);

// The JPEG 2000 rates of the background and of the ink-colour images as
// shares of the page's own rate (0, lossless, stays lossless). The paper is
// smooth once the ink is out of it: at the default rate (0.015) its share
// gives 0.005, about 8 KB for an A4 page at 300 dpi, 43 dB over the paper
// of the test pages. The ink colours, filled between the strokes,
// need little more.
inline constexpr double kBackgroundRateShare = 1.0 / 3;
inline constexpr double kForegroundRateShare = 2.0 / 3;

}  // namespace pixdoc
