// Headers of the uncompressed formats, read from the file's bytes: what they
// claim, and how many bytes of pixel data that claim needs. Leptonica's own
// header reader decodes a whole BMP (and refuses one above 400 megapixels),
// and its PNM reader zero-fills the claimed picture before reading.
#pragma once

#include <cstdint>
#include <string>

namespace pixdoc::imaging::detail {

struct RawHeader {
  int width = 0;
  int height = 0;
  int bitsPerSample = 0;
  int samplesPerPixel = 0;
  int xResolution = 0;  // dots per inch, 0 when not given
  int yResolution = 0;
  std::uint64_t dataOffset = 0;    // where the pixel data begins
  std::uint64_t neededBytes = 0;   // the least pixel data the claim needs
};

// Uncompressed (BI_RGB) BMP with a 40, 108 or 124 byte info header. Throws
// CodecFailure for anything else or when the file is shorter than the data
// the header claims.
RawHeader ReadBmpHeader(const std::string& path);

// P1 to P6 and P7 (PAM). Throws CodecFailure when the header does not parse
// or the file is shorter than the data the header claims.
RawHeader ReadPnmHeader(const std::string& path);

}  // namespace pixdoc::imaging::detail
