// The directory chain of a TIFF file, walked from the file's own bytes.
#pragma once

#include <string>

namespace pixdoc::imaging::detail {

// Number of directories (frames). The whole chain must be readable to its
// end: a directory or a link to the next one that lies outside the file,
// a directory without entries, or a loop throws CodecFailure, so a file cut
// short never passes for one with fewer pages.
int CountTiffDirectories(const std::string& path);

}  // namespace pixdoc::imaging::detail
