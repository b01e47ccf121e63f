// Pages that keep their source's coding (KeepSourceCoding): which coding a
// frame of a source file has that can go into the PDF as it is, read from
// the file's headers alone, and the lossless form of a page.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/imaging/frame_params.h"
#include "platform/imaging/pix_ptr.h"

namespace pixdoc {

enum class KeptCoding {
  None,      // the page's usual route
  Jpeg,      // the JPEG file itself, as DCT data
  Jpeg2000,  // the JPEG 2000 file itself, as JPX data
  Png,       // the PNG file's own compressed rows, when smaller than the usual route
  Lossless,  // a lossless coding of the decoded page, when smaller than the usual route
};

// What the document admits besides plain grey and RGB data.
struct KeptCodingRules {
  bool jpeg2000 = true;  // false for PDF/A-1, which has no JPEG 2000
  bool cmyk = true;      // false for PDF/A, whose output intent is RGB
};

// The coding frame `frame` of `path` keeps. `params` are the frame's
// parameters as the reader gave them; a header that does not agree with
// them, or that the document cannot carry as it is, gives None (the usual
// route) for JPEG and JPEG 2000 and Lossless for PNG. Reads only headers,
// never more than the file holds; a file that cannot be read gives None.
[[nodiscard]] KeptCoding KeptCodingOf(const std::string& path,
                                      const imaging::FrameParams& params, int frame,
                                      KeptCodingRules rules);

// The bytes of compressed rows of a PNG file of 8-bit grey or RGB samples
// without interlacing or transparency (the sum of its IDAT chunks), which is
// what it costs in a PDF; none when the file is no such PNG or is damaged.
[[nodiscard]] std::optional<std::uint64_t> PngRowDataSize(const std::string& path);

// The page in the fewest samples that hold it exactly: 8-bit grey when every
// pixel of the 24-bit page is grey, else the page itself with three
// samples. Null when it cannot be made.
[[nodiscard]] imaging::PixPtr LosslessPagePix(PIX* page);

}  // namespace pixdoc
