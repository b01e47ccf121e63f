/*
 * Returns each TIFF frame's coded byte count, or an empty list for a file of another format or on
 * any codec failure.
 */
#include "platform/imaging/frame_sizes.h"

#include "platform/imaging/frame_codecs.h"

namespace pixdoc::imaging {

std::vector<std::uint64_t> TiffFrameBytes(const std::string& path) {
  try {
    if (detail::DetectFormat(path) != ImageFormat::Tiff) return {};
    return detail::TiffFrameBytes(path);
  } catch (const detail::CodecFailure&) {
    return {};
  }
}

}  // namespace pixdoc::imaging
