// One format family of the imaging layer: the parameters of a file (first
// frame and one index past the last) and the loading of its first frames,
// through the same ParamReader and ImageView calls the conversion makes.
// Built once per family (PIXDOC_FUZZ_FAMILY); an input that another family
// reads is rejected, so each target's corpus stays with its format.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_scratch.h"
#include "platform/imaging/image_view.h"
#include "platform/imaging/param_reader.h"

namespace {

using pixdoc::imaging::ImageFormat;

std::string_view FamilyOf(ImageFormat format) {
  switch (format) {
    case ImageFormat::Tiff: return "tiff";
    case ImageFormat::Jpeg: return "jpeg";
    case ImageFormat::Png: return "png";
    case ImageFormat::Bmp: return "bmp";
    case ImageFormat::Gif: return "gif";
    case ImageFormat::Pnm: return "pnm";
    case ImageFormat::Jp2:
    case ImageFormat::J2k: return "jpeg2000";
    case ImageFormat::WebP: return "webp";
    case ImageFormat::Unknown: break;
  }
  return "";
}

// Enough frames to reach the code that walks a multi-frame file, few enough
// that one input stays fast.
constexpr int kFramesLoaded = 3;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = pixdoc::fuzz::Scratch().Write("input", data, size);

  pixdoc::imaging::ParamReader reader;
  reader.Probe(path);
  if (FamilyOf(reader.Params().format) != PIXDOC_FUZZ_FAMILY) return -1;
  if (reader.Aborted()) return 0;

  const int frames = reader.Params().frameCount;
  reader.SetFrameIndex(frames);
  reader.Probe(path);

  for (int index = 0; index < std::min(frames, kFramesLoaded); ++index) {
    pixdoc::imaging::ImageView view;
    view.SetFrameIndex(index);
    if (view.Load(path)) view.ConvertTo24Bit();
  }
  return 0;
}
