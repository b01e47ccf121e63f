// A three-page TIFF as some old scanner software wrote them: page 1 Group 4,
// page 2 old-style JPEG (Compression 6) whose data is given only through the
// JPEGInterchangeFormat and JPEGInterchangeFormatLength tags, with neither
// strip offsets nor strip byte counts, page 3 LZW RGB. libtiff writes no
// old-style JPEG, so page 2's directory is written by hand.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pixdoc::testing {

// Where page 2's directory says its JPEG interchange format stream is.
enum class InterchangePointer {
  Inside,              // the stream's true place and length
  LengthPastTheEnd,    // the true place, a length that runs past the file's end
  OffsetPastTheEnd,    // a place beyond the file's end
  Missing,             // neither tag: the page names no data at all
};

struct OldJpegTiff {
  // The picture in the stream: the colour picture of fixture_images.h, a
  // baseline JPEG with 2 x 2 chroma subsampling, 150 dpi.
  int jpegWidth = 64;
  int jpegHeight = 48;
  // The size page 2's directory claims; 0: the stream's own.
  std::uint32_t claimedWidth = 0;
  std::uint32_t claimedHeight = 0;
  InterchangePointer pointer = InterchangePointer::Inside;
};

struct OldJpegTiffFile {
  std::vector<std::uint8_t> bytes;   // the whole TIFF
  std::vector<std::uint8_t> stream;  // page 2's JPEG stream, as stored
};

// Page 1 is a Group 4 page of 80 x 40 at 200 dpi, page 3 an LZW RGB page of
// 24 x 12 at 100 dpi (tiff_writer.h's generated pictures). `scratch` is a
// folder (ending in "/") for the intermediate file.
[[nodiscard]] OldJpegTiffFile MakeOldJpegTiff(const std::string& scratch,
                                              const OldJpegTiff& shape = {});

}  // namespace pixdoc::testing
