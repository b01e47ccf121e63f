// Encodes one page as a complete JBIG2 file.
#pragma once

#include <cstdint>
#include <vector>

#include "image_input.h"

namespace pixdoc::jbig2 {

struct EncodeOptions {
  bool symbol_mode = false;
  // Classification threshold, 0.4 (loosest) to 0.9 (strictest); it only
  // moves matching inside the envelope that keeps every glyph readable.
  double threshold = 0.85;
  bool verbose = false;  // statistics on stderr
};

// File header, page information, the regions, end of page, end of file.
std::vector<uint8_t> EncodePage(const PageImage& page, const EncodeOptions& options);

}  // namespace pixdoc::jbig2
