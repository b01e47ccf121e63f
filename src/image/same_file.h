// Whether two paths name one file, so that a conversion never writes its
// PDF over the image it reads.
#pragma once

#include <string>

namespace pixdoc {

// True when both paths are the same text once "." and ".." steps and double
// separators are resolved, or when both name an existing file with the same
// device and inode number (a hard link, or a symbolic link followed to its
// target).
[[nodiscard]] bool IsSameFile(const std::string& a, const std::string& b);

}  // namespace pixdoc
