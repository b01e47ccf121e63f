// JPEG straight between libjpeg-turbo and Leptonica's 32-bit pixels (whose
// bytes in memory are X, B, G, R on little-endian machines), without the
// per-pixel repacking of Leptonica's own JPEG functions.
#pragma once

#include <string>

#include "platform/imaging/pix_ptr.h"

namespace pixdoc::imaging::detail {

// Grey or colour JPEG to 32-bit RGB. Null when the file is damaged (any
// libjpeg warning counts) or of a kind left to Leptonica (CMYK, YCCK).
// `leaveToLeptonica` tells the two apart.
PixPtr ReadJpegRgb(const std::string& path, bool& leaveToLeptonica);

// 32-bit RGB (or 8-bit grey without colour map) to a baseline JPEG with the
// bitmap's resolution in its JFIF header. False on failure.
bool WriteJpeg(PIX* pix, const std::string& path, int quality);

}  // namespace pixdoc::imaging::detail
