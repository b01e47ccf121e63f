// Depth-first search of a folder tree for the files a mask list accepts.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace pixdoc {

// One line per file (or "folder=name1,name2" per folder when grouped).
using StringList = std::vector<std::string>;
using FileAction = std::function<void(const std::string& fullPath)>;

void SearchFiles(std::string_view root, StringList& results, std::uint64_t& totalSize,
                 std::string_view masks, bool clearFirst, bool recurse,
                 const FileAction& perFileAction, bool fullPaths,
                 std::string_view exclusionMasks, bool showProgress,
                 const StringList* excludedFolders, bool groupedByFolder,
                 bool noKeepAwake);

}  // namespace pixdoc
