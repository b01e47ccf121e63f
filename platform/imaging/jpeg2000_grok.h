// Encodes a page held in one piece as a JP2 file with Grok.
#pragma once

#include <string>

#include "imaging/pix_ptr.h"

namespace pixdoc::imaging::detail {

// pix is 32-bit RGB (three components) or 8-bit grey without a colour map
// (one component). The settings are those of the OpenJPEG writer: one
// quality layer, rate as the fraction of the raw size (ratio 1 / rate,
// irreversible 9/7 wavelet, colour transform for RGB), lossless 5/3 at a
// rate of 0 or less, 64 x 64 code-blocks, LRCP order, one tile.
// Grok holds the whole page as 32-bit samples, so this is only for pages the
// caller encodes in one piece. Uses CodecThreads() threads.
[[nodiscard]] bool EncodeWholeWithGrok(PIX* pix, int resolutions, double rate,
                                       const std::string& path);

}  // namespace pixdoc::imaging::detail
