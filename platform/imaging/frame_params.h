// The parameters the imaging layer keeps for one frame of an image file, as a
// probe or a load fills them.
#pragma once

#include <cstdint>
#include <optional>

namespace pixdoc::imaging {

// Only unknown, TIFF and JPEG are told apart by callers; every other format
// the layer reads is Other.
enum class FileType : int { Unknown = 0, Tiff = 1, Jpeg = 2, Other = 3 };

// The format the file's first bytes name; finer than FileType.
enum class ImageFormat { Unknown, Tiff, Jpeg, Png, Bmp, Gif, Pnm, Jp2, J2k, WebP };

// The two colours of a bilevel frame whose file draws it in others than
// white and black (a palette of two entries, yellow and red), as 0xRRGGBB.
struct TwoColours {
  std::uint32_t paper = 0xFFFFFF;  // of its 0 bits
  std::uint32_t ink = 0;           // of its 1 bits: the darker colour
};

struct FrameParams {
  int width = 0;            // pixels
  int height = 0;           // pixels
  int xResolution = 0;      // dots per inch; 96 when the file carries none
  int yResolution = 0;      // dots per inch; 96 when the file carries none
  int bitsPerSample = 0;    // of the file's frame (16 for 16-bit data, 4 for a 16-colour palette)
  int samplesPerPixel = 0;  // of the file's frame: 1 (grey, palette, bilevel), 3, 4 (alpha or CMYK)
  FileType fileType = FileType::Unknown;
  ImageFormat format = ImageFormat::Unknown;
  int frameIndex = 0;       // the frame the next probe or load reads
  int frameCount = 0;       // frames in the file
  // How the file says its stored picture is shown (orientation.h); width,
  // height and the resolutions are those of the picture as shown, and a
  // load gives its pixels so.
  int orientation = 1;
  // Set by a load of a bilevel frame drawn in two colours; none for one in
  // white and black (and for every frame a probe reads).
  std::optional<TwoColours> twoColours;
};

// The resolution reported for a file that carries none.
inline constexpr int kDefaultResolution = 96;

FileType FileTypeOf(ImageFormat format);

}  // namespace pixdoc::imaging
