// Temporary images written for recognition that still have to be deleted.
// A file the engine still holds open cannot always be deleted at once; it
// stays listed and goes at a later purge instead of being left behind.
// Process-wide and safe to use from several threads.
#pragma once

#include <string>
#include <vector>

namespace pixdoc::ocr {

// Appends `path` to the list.
void AddPendingTempImage(const std::string& path);

// Walks the list from the last entry to the first, deletes each file and
// drops the entry once the file no longer exists; an entry whose file
// could not be deleted stays for the next purge.
void PurgePendingTempImages();

// The listed paths, oldest first.
[[nodiscard]] std::vector<std::string> PendingTempImages();

}  // namespace pixdoc::ocr
