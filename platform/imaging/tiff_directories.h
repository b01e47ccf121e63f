// The directory chain of a TIFF file, walked from the file's own bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace pixdoc::imaging::detail {

// Number of directories (frames). The whole chain must be readable to its
// end: a directory or a link to the next one that lies outside the file,
// a directory without entries, or a loop throws CodecFailure, so a file cut
// short never passes for one with fewer pages.
int CountTiffDirectories(const std::string& path);

// The one number of tag `tag` in directory `index` (0-based) as the file
// states it, for tags that libtiff corrects on reading (it shortens a JPEG
// interchange format length that runs past the file's end); nullopt when the
// directory has no such tag or it does not hold one whole number (BYTE,
// SHORT, LONG, or LONG8 in BigTIFF). Throws CodecFailure where the chain up
// to that directory cannot be read.
std::optional<std::uint64_t> TiffDirectoryNumber(const std::string& path, int index,
                                                 std::uint16_t tag);

}  // namespace pixdoc::imaging::detail
