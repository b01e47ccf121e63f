// CCITT Group 4 coding of a bilevel bitmap, done by libtiff in memory.
#pragma once

#include <cstdint>
#include <vector>

namespace pdflib {

// `rows` holds height rows of (width + 7) / 8 bytes, most significant bit
// first, 1 = black. Returns the Group 4 data of one strip (no EOFB).
std::vector<unsigned char> EncodeG4(const std::vector<unsigned char>& rows, uint32_t width,
                                    uint32_t height);

}  // namespace pdflib
