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

// Walks root depth-first, pre-order, in the order the file system returns
// the entries. Leaves out ".", "..", any path containing "$RECYCLE.BIN" or
// "System Volume Information" (letter case ignored), Thumbs.db, desktop.ini,
// vssver.scc (letter case ignored) and names starting with "~$". Keeps files
// that MatchesMaskList(name, masks) accepts and exclusionMasks does not.
// Lines: the full path, or (fullPaths false) the full path without its first
// root.size() characters, or (groupedByFolder) "folder/=name1,name2".
// excludedFolders holds full folder paths, with or without the trailing "/",
// compared exactly (POSIX names are case-sensitive). Progress goes through
// progress.h ("正在检索,请稍等......" + folder, "已检索到" + n + "个文件").
// A file that vanishes before its size is read raises "文件不存在!" + path
// (its line is already added; the progress display is closed). Symbolic
// links are followed, except to a folder that is already being walked.
// The root is used as given (a missing folder gives no lines): folder names
// may begin or end with blanks, so nothing is trimmed; "/" is appended when
// missing, and two leading separators stay.
void SearchFiles(std::string_view root, StringList& results, std::uint64_t& totalSize,
                 std::string_view masks, bool clearFirst, bool recurse,
                 const FileAction& perFileAction, bool fullPaths,
                 std::string_view exclusionMasks, bool showProgress,
                 const StringList* excludedFolders, bool groupedByFolder,
                 bool noKeepAwake);

}  // namespace pixdoc
