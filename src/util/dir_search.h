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
// path: a folder (ending with "/") that cannot be listed or searched, or an
// entry whose kind cannot be looked up; reason: the system's text for why.
using UnreadableAction = std::function<void(const std::string& path, const std::string& reason)>;

// What SearchFiles does besides collecting the files that the masks accept.
// Every field's default is the plain choice, so a call names what it turns on.
struct SearchOptions {
  // Empty the results and set the total size to 0 first.
  bool clearFirst = false;
  // Descend into sub-folders.
  bool recurse = false;
  // Called with the full path of each file kept.
  FileAction perFileAction;
  // Lines are full paths; otherwise the full path without its first
  // root.size() characters.
  bool fullPaths = false;
  // Mask list of files to leave out; empty: none.
  std::string_view exclusionMasks;
  // Report through progress.h ("正在检索,请稍等......" + folder,
  // "已检索到" + n + "个文件").
  bool showProgress = false;
  // Full folder paths not to enter, with or without the trailing "/",
  // compared exactly (POSIX names are case-sensitive).
  const StringList* excludedFolders = nullptr;
  // One line "folder/=name1,name2" per folder instead of one per file.
  bool groupedByFolder = false;
  // Leave out the keep-awake request while the top folder is read (sub-folders
  // always make it).
  bool noTopLevelKeepAwake = false;
  // Called for each part of the tree that cannot be read; the walk goes on
  // with the rest. Without it such a part raises "目录读取失败!" + path + " " +
  // reason: nothing is left out without a word.
  UnreadableAction onUnreadable;
};

// Walks root depth-first, pre-order; the entries of each folder are taken
// in name order (util/name_order.h: letter case ignored, folders and files
// interleaved), whatever order the file system returns them in. Leaves out ".", "..", any path containing "$RECYCLE.BIN" or
// "System Volume Information" (letter case ignored), Thumbs.db, desktop.ini,
// vssver.scc (letter case ignored) and names starting with "~$". Keeps files
// that MatchesMaskList(name, masks) accepts and options.exclusionMasks does
// not, and adds their sizes to totalSize.
// A file that vanishes before its size is read raises "文件不存在!" + path
// (its line is already added; the progress display is closed). Symbolic
// links are followed, except to a folder that is already being walked.
// The root is used as given (a missing folder gives no lines): folder names
// may begin or end with blanks, so nothing is trimmed; "/" is appended when
// missing, and two leading separators stay.
// What cannot be read goes to options.onUnreadable: a folder that cannot be
// opened, listed to its end or searched (no search permission), and an entry
// whose kind lookup fails for another reason than its being gone or a loop of
// symbolic links (those two are skipped, as a vanished file is).
// The walk stops early when os::IsTerminating() is set (checked before every
// entry); the results are then incomplete, and the caller, which set the
// mark or was told of it, knows so.
void SearchFiles(std::string_view root, StringList& results, std::uint64_t& totalSize,
                 std::string_view masks, const SearchOptions& options);

// Whether SearchFiles keeps the file `name` of `folder` (a full path ending
// with "/") under the mask list: the same names, system folders and masks,
// for a file met otherwise than by a search (one that arrives later).
[[nodiscard]] bool SearchKeepsFile(const std::string& folder, const std::string& name,
                                   std::string_view masks);

}  // namespace pixdoc
