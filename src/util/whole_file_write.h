// Writing a file so that its name never stands for partial content and
// never leads the write somewhere else.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace pixdoc {

// Writes `bytes` to a new file beside `path` (a name from mkstemp, so
// created exclusively: an entry planted under that name, a symbolic link
// included, is never opened), gives it exactly `mode` whatever the umask,
// flushes it to the disk and renames it onto `path`. The rename replaces
// whatever entry `path` is, a symbolic link included, and never writes
// through it. When any step fails, raises pixdoc::Error with `failure`
// directly followed by the system's reason (strerror text), leaving nothing
// behind; the old file at `path` then stays.
void WriteWholeFile(const std::string& path, std::string_view bytes, mode_t mode,
                    const std::string& failure);

}  // namespace pixdoc
