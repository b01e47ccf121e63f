// Writes a bitmap as a JP2 file with OpenJPEG.
#pragma once

#include <string>

#include "platform/imaging/pix_ptr.h"

namespace pixdoc::imaging::detail {

// rate: the coded size as a fraction of the raw size (OpenJPEG's ratio
// 1 / rate, one quality layer, irreversible 9/7 wavelet); a rate of 0 or
// less writes lossless (reversible 5/3, no rate limit). 32-bit RGB becomes
// three components, anything else one grey component. Two threads.
// Pages above 32 megapixels are coded as full-width tiles of about 16
// megapixels each, so memory stays bounded for any page size.
bool WriteJpeg2000(PIX* pix, const std::string& path, double rate);

}  // namespace pixdoc::imaging::detail
