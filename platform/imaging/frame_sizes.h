// How many bytes of the file each frame of an image takes: the measure by
// which a run tells the dearer pages of a long image from the cheaper ones
// before it has decoded any of them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pixdoc::imaging {

// The coded bytes of each frame of a TIFF (its strips or tiles, as its
// directories state them), in frame order. Empty when the file is no TIFF
// or its directory chain cannot be walked to its end; reads only the
// directories, one at a time.
[[nodiscard]] std::vector<std::uint64_t> TiffFrameBytes(const std::string& path);

}  // namespace pixdoc::imaging
