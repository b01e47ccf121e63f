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
// through it. Returns false, with the system's reason in `why` and nothing
// left behind, when any step fails; the old file at `path` then stays.
[[nodiscard]] bool WriteWholeFile(const std::string& path, std::string_view bytes, mode_t mode,
                                  std::string& why);

}  // namespace pixdoc
