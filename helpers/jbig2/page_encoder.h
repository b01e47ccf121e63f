// Encodes one page as a complete JBIG2 file.
//
// File organisation (T.88 Annex D.1, sequential, one page): the 13-byte file
// header (id, flags 0x01, page count 1), then segments numbered from 0, each
// with a short header (one-byte page association, short referred-to form):
//   page information (type 48, page 1; resolution in pixels per metre)
//   symbol mode:  symbol dictionary (type 0), immediate text region (type 6)
//                 referring to it, and an immediate generic region (type 38)
//                 for what is no symbol, the last two only when needed
//   generic mode: one immediate generic region (type 38) over the page
//   end of page (type 49, page 1), end of file (type 51, page 0)
// All regions are arithmetic coded (MQ, template 0, nominal AT pixels);
// every segment states its data length.
#pragma once

#include <cstdint>
#include <vector>

#include "helpers/jbig2/image_input.h"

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
