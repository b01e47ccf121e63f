// The order in which the entries of one folder are handed on: by name, letter
// case ignored, as a Windows volume lists them, so that logs, journals and
// plans show a volume in page order whatever the file system's own order is.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pixdoc {

// True when name a comes before name b. Names are compared by their UTF-16
// code units after each character is upper-cased (the way NTFS keeps a
// folder's index); names equal that way ("A.tif", "a.tif") are ordered by
// their bytes, so the order is total. Bytes that are not well-formed UTF-8
// each count as one unit of their own, after every character.
bool NameComesBefore(std::string_view a, std::string_view b);

// Sorts names with NameComesBefore.
void SortNames(std::vector<std::string>& names);

}  // namespace pixdoc
