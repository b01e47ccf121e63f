// Private to the imaging layer: the readers of each format family. A probe
// fills the parameters of one frame without decoding pixels; a decode gives
// the frame's pixels. Both throw CodecFailure, which the reader and the view
// turn into their aborted indicator and keep as its reason.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/imaging/frame_params.h"
#include "platform/imaging/pix_ptr.h"

namespace pixdoc::imaging::detail {

struct CodecFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The reason kept when a codec ran out of memory.
inline constexpr char kOutOfMemory[] = "out of memory";

// Silences Leptonica and libtiff once per process; their messages would go
// to stderr in the middle of a run and say nothing the caller can act on.
void QuietLibraries();

// By the file's first bytes. Unknown for an empty file or foreign content;
// throws when the file cannot be opened or read (a folder, no permission).
ImageFormat DetectFormat(const std::string& path);

// Every probe sets frameCount. For an index beyond the last frame of a
// multi-frame file the probe succeeds with frameCount set and the geometry
// left at 0; single-frame formats ignore the index.
void ProbeTiff(const std::string& path, int index, FrameParams& params);
void ProbeGif(const std::string& path, int index, FrameParams& params);
void ProbeJpeg2000(const std::string& path, FrameParams& params);
void ProbeSingleFrame(const std::string& path, FrameParams& params);

// The coded bytes of each frame's strips or tiles, as the directories state
// them; the chain must be readable to its end, as when frames are counted.
std::vector<std::uint64_t> TiffFrameBytes(const std::string& path);

// Decodes frame `index`; the result is whatever depth the format gives
// (1, 2, 4, 8 with or without colour map, 16, 32 with 3 or 4 samples).
PixPtr DecodeTiff(const std::string& path, int index);
PixPtr DecodeGif(const std::string& path, int index);
PixPtr DecodeJpeg2000(const std::string& path);
// A JPEG frame is given as its orientation shows it.
PixPtr DecodeSingleFrame(const std::string& path, ImageFormat format, int orientation);

// Dispatchers over the above; params.format is set first.
void ProbeFrame(const std::string& path, int index, FrameParams& params);
PixPtr DecodeFrame(const std::string& path, const FrameParams& params);

// What the layer holds after a load: bilevel frames stay 1 bit (0 white,
// 1 black, no colour map), every other frame becomes 32-bit RGB with alpha
// composited over white and 16-bit samples cut to their high byte. A
// bilevel frame whose palette holds two other colours than white and black
// gives them in `colours` (1 then the darker one); none otherwise.
PixPtr NormaliseLoaded(PixPtr pix, const FrameParams& params,
                       std::optional<TwoColours>& colours);

// Turns any held bitmap into 32-bit RGB (3 samples).
PixPtr ToRgb(PIX* pix);

// 0 or less means "not given".
inline int ResolutionOrDefault(int dpi) { return dpi > 0 ? dpi : kDefaultResolution; }

}  // namespace pixdoc::imaging::detail
