// The first frame of a TIFF file, read for recognition with bounded memory.
#pragma once

#include <string>

#include "platform/imaging/pix_ptr.h"

namespace pixdoc::ocrengine {

// The largest page the engine takes: Tesseract keeps coordinates in 16-bit
// integers, and the page area bounds the memory of its grey, binary and
// layout copies (an A3 page at 600 dpi is 70 million pixels).
inline constexpr int kMaxPageSide = 32767;
inline constexpr long long kMaxPagePixels = 1LL << 27;

// Reads frame 0 of the TIFF at `path` as 1, 8 or 32 bits per pixel without
// a colour map, keeping its resolution. Throws EngineError(UnreadableImage)
// when the file is missing, is no TIFF, holds no frame, claims a page
// beyond the limits above (checked from the header, before any pixel is
// decoded) or cannot be decoded.
[[nodiscard]] imaging::PixPtr ReadTiffPage(const std::string& path);

}  // namespace pixdoc::ocrengine
