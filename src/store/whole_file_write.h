// Writing a file so that its name never stands for partial content.
#pragma once

#include <cstddef>
#include <string>

namespace pixdoc {

// Writes the bytes to a temporary name beside `path` and renames it onto
// `path`. Mode 0755 when executable, else 0644 (both less the umask).
// Returns false, with nothing left behind, when any step fails.
bool WriteWholeFile(const std::string& path, const void* data, std::size_t size,
                    bool executable);

}  // namespace pixdoc
