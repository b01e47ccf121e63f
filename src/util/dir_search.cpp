#include "src/util/dir_search.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <unistd.h>

#include <cerrno>
#include <memory>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/os/folder_slash.h"
#include "platform/os/keep_awake.h"
#include "platform/os/message_pump.h"
#include "src/util/disk.h"
#include "src/util/error.h"
#include "src/util/mask_list.h"
#include "src/util/name_order.h"
#include "src/util/paths.h"
#include "src/util/progress.h"

namespace pixdoc {
namespace {

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

const std::string kSearchTitle = "正在检索,请稍等......";

// Closes the progress display of the top level on every way out.
class ProgressCloser {
 public:
  explicit ProgressCloser(bool active) : active_(active) {}
  ~ProgressCloser() {
    if (!active_) return;
    try {
      CloseProgress();
    } catch (...) {
    }
  }
  ProgressCloser(const ProgressCloser&) = delete;
  ProgressCloser& operator=(const ProgressCloser&) = delete;

 private:
  bool active_;
};

struct FolderId {
  dev_t device;
  ino_t inode;
  bool operator==(const FolderId&) const = default;
};

// What stays the same for the whole search.
struct Search {
  std::string_view root;
  StringList& results;
  std::uint64_t& totalSize;
  MaskList masks;
  const FileAction& perFileAction;
  bool fullPaths;
  MaskList exclusionMasks;
  bool showProgress;
  const StringList* excludedFolders;
  bool groupedByFolder;
  bool recurse;
  bool noTopLevelKeepAwake;
  const UnreadableAction& onUnreadable;
  std::uint32_t count = 0;
  // Grouped lines by their folder key, so each file finds its line at once.
  std::unordered_map<std::string, size_t> groupLines;
  // The folders being walked, outermost first: a link back to one of them
  // would otherwise send the walk round forever.
  std::vector<FolderId> descent;
};

// Compared against the lower-cased path: "$RECYCLE.BIN" and
// "System Volume Information", lower-cased.
bool InSystemFolder(const std::string& lowerPath) {
  return lowerPath.find("$recycle.bin") != std::string::npos ||
         lowerPath.find("system volume information") != std::string::npos;
}

bool IsSkippedFileName(std::string_view name) {
  std::string lower = LowerAscii(name);
  return lower == "thumbs.db" || lower == "desktop.ini" || lower == "vssver.scc" ||
         name.substr(0, 2) == "~$";
}

bool IsExcludedFolder(const Search& search, const std::string& path) {
  if (search.excludedFolders == nullptr) return false;
  for (const auto& excluded : *search.excludedFolders) {
    if (excluded == path || excluded == path + "/") return true;
  }
  return false;
}

std::string GroupedDetail(const Search& search) {
  return "已检索到" + std::to_string(search.results.size()) + "个目录," +
         std::to_string(search.count) + "个文件";
}

std::string FileDetail(const Search& search) {
  return "已检索到" + std::to_string(search.results.size()) + "个文件";
}

void AddGroupedLine(Search& search, const std::string& full) {
  std::string key = FolderOf(full);
  std::string name = FileNameOf(full, true);
  auto found = search.groupLines.find(key);
  if (found == search.groupLines.end()) {
    search.results.push_back(key + "=" + name);
    search.groupLines.emplace(std::move(key), search.results.size() - 1);
    return;
  }
  std::string& line = search.results[found->second];
  if (line.size() == key.size() + 1) {
    line += name;
  } else {
    line += "," + name;
  }
}

// The size lookup of a kept file, relative to its open folder. A file gone
// since its attributes were read raises as FileSize64 does.
std::uint64_t SizeOf(int folderFd, const std::string& name, const std::string& full) {
  struct stat info {};
  if (fstatat(folderFd, name.c_str(), &info, 0) == 0) {
    return S_ISDIR(info.st_mode) ? 0 : static_cast<std::uint64_t>(info.st_size);
  }
  return FileSize64(full, {.mustExist = true});
}

void KeepFile(Search& search, int folderFd, const std::string& name, const std::string& full) {
  ++search.count;
  if (search.groupedByFolder) {
    AddGroupedLine(search, full);
  } else if (search.fullPaths) {
    search.results.push_back(full);
  } else {
    search.results.push_back(search.root.size() < full.size() ? full.substr(search.root.size())
                                                              : std::string());
  }
  if (search.showProgress) {
    SetProgressDetail(search.groupedByFolder ? GroupedDetail(search) : FileDetail(search));
  }
  std::uint64_t size = SizeOf(folderFd, name, full);
  if (size != kUnknownSize) search.totalSize += size;
  if (search.perFileAction) search.perFileAction(full);
}

void ReportUnreadable(const Search& search, const std::string& path, int error) {
  const std::string reason = std::generic_category().message(error);
  if (!search.onUnreadable) throw Error("目录读取失败!" + path + " " + reason);
  search.onUnreadable(path, reason);
}

enum class Kind { Skipped, File, Folder };

// The exact entry name is used: a POSIX name may end in blanks, and trimming
// would look at another file or at nothing. An entry gone since the folder
// was listed (or a link to nothing) and a loop of links are skipped; any
// other failure is reported.
Kind EntryKind(const Search& search, int folderFd, const std::string& name,
               const std::string& full, struct stat& info) {
  if (fstatat(folderFd, name.c_str(), &info, 0) != 0) {
    const int error = errno;
    if (error != ENOENT && error != ELOOP) ReportUnreadable(search, full, error);
    return Kind::Skipped;
  }
  return S_ISDIR(info.st_mode) ? Kind::Folder : Kind::File;
}

// Whether the folder can be walked: a missing folder (the root as given, or
// a sub-folder gone since its parent was listed) is no folder and says
// nothing; one that exists but cannot be looked at is reported.
bool IsWalkableFolder(const Search& search, const std::string& folder) {
  struct stat info {};
  if (stat(folder.c_str(), &info) != 0) {
    const int error = errno;
    if (error != ENOENT && error != ENOTDIR) ReportUnreadable(search, folder, error);
    return false;
  }
  return S_ISDIR(info.st_mode);
}

// folderArg names an existing folder exactly as given: a POSIX folder name
// may begin or end with blanks, so it is not trimmed; it only gets its
// trailing "/". Two leading separators stay as they are.
enum class Level { Top, Below };

void WalkFolder(Search& search, std::string_view folderArg, Level level);

// The folder opened for listing, or nothing (reported where that is an
// error). A folder that can be listed but not searched shows its names and
// hides everything behind them: every entry would fail alike, so the folder
// is reported once.
DirHandle OpenSearchableFolder(const Search& search, const std::string& folder) {
  if (!IsWalkableFolder(search, folder)) return DirHandle(nullptr);
  DirHandle dir(opendir(folder.c_str()));
  if (!dir) {
    ReportUnreadable(search, folder, errno);
    return dir;
  }
  if (faccessat(dirfd(dir.get()), ".", X_OK, AT_EACCESS) != 0) {
    ReportUnreadable(search, folder, errno);
    return DirHandle(nullptr);
  }
  return dir;
}

// Keeps the folder on the path of folders being walked while it is walked,
// so a link back up the tree is not followed.
class DescentStep {
 public:
  DescentStep(std::vector<FolderId>& descent, int folderFd) : descent_(descent) {
    struct stat self {};
    if (fstat(folderFd, &self) == 0) {
      descent_.push_back({self.st_dev, self.st_ino});
    } else {
      descent_.push_back({0, 0});
    }
  }
  ~DescentStep() { descent_.pop_back(); }
  DescentStep(const DescentStep&) = delete;
  DescentStep& operator=(const DescentStep&) = delete;

 private:
  std::vector<FolderId>& descent_;
};

bool OnDescent(const Search& search, const FolderId& id) {
  for (const auto& outer : search.descent) {
    if (outer == id) return true;
  }
  return false;
}

// One entry of a folder: a folder is walked, a file the masks take is kept.
void VisitEntry(Search& search, int folderFd, const std::string& folder,
                const std::string& lowerFolder, const std::string& name) {
  const std::string trimmed = TrimBlanks(name);
  if (trimmed.empty() || trimmed == "." || trimmed == "..") return;
  if (InSystemFolder(lowerFolder + LowerAscii(name))) return;
  const std::string full = folder + name;
  struct stat info {};
  const Kind kind = EntryKind(search, folderFd, name, full, info);
  if (kind == Kind::Folder) {
    if (!search.recurse || IsExcludedFolder(search, full)) return;
    if (OnDescent(search, FolderId{info.st_dev, info.st_ino})) return;
    WalkFolder(search, full, Level::Below);
  } else if (kind == Kind::File) {
    if (IsSkippedFileName(name)) return;
    if (!search.masks.Matches(name)) return;
    if (!search.exclusionMasks.Empty() && search.exclusionMasks.Matches(name)) return;
    KeepFile(search, folderFd, name, full);
  }
}

// Every name of an open folder; error is the system's error when the listing
// stopped before its end (readdir tells its end from a failure only through
// errno).
std::vector<std::string> ListNames(DIR* dir, int& error) {
  std::vector<std::string> names;
  while (true) {
    errno = 0;
    const dirent* entry = readdir(dir);
    if (entry == nullptr) {
      error = errno;
      return names;
    }
    names.emplace_back(entry->d_name);
  }
}

void WalkFolder(Search& search, std::string_view folderArg, Level level) {
  const bool topLevel = level == Level::Top;
  if (folderArg.empty()) return;
  const std::string folder = os::WithTrailingSlash(std::string(folderArg));
  const DirHandle dir = OpenSearchableFolder(search, folder);
  if (!dir) return;
  const DescentStep step(search.descent, dirfd(dir.get()));

  if (search.showProgress) {
    if (topLevel) {
      ShowProgress(kSearchTitle + folder, FileDetail(search), {.showDetail = true});
    } else {
      SetProgressTitle(kSearchTitle + folder);
    }
  }
  ProgressCloser closer(topLevel && search.showProgress);
  const std::string lowerFolder = LowerAscii(folder);

  int listingError = 0;
  std::vector<std::string> names = ListNames(dir.get(), listingError);
  SortNames(names);
  for (const std::string& name : names) {
    if (!(topLevel && search.noTopLevelKeepAwake)) os::RequestKeepAwake();
    os::PumpMessages();
    if (os::IsTerminating()) return;
    VisitEntry(search, dirfd(dir.get()), folder, lowerFolder, name);
  }
  // What was listed before a failure is still searched; the folder is
  // reported after it, as it would be had the names come one by one.
  if (listingError != 0) ReportUnreadable(search, folder, listingError);
}

}  // namespace

bool SearchKeepsFile(const std::string& folder, const std::string& name,
                     std::string_view masks) {
  const std::string trimmed = TrimBlanks(name);
  if (trimmed.empty() || trimmed == "." || trimmed == "..") return false;
  if (InSystemFolder(LowerAscii(folder) + LowerAscii(name))) return false;
  return !IsSkippedFileName(name) && MatchesMaskList(name, masks);
}

void SearchFiles(std::string_view root, StringList& results, std::uint64_t& totalSize,
                 std::string_view masks, const SearchOptions& options) {
  if (options.clearFirst) {
    results.clear();
    totalSize = 0;
  }
  Search search{root,
                results,
                totalSize,
                MaskList(masks),
                options.perFileAction,
                options.fullPaths,
                MaskList(options.exclusionMasks),
                options.showProgress,
                options.excludedFolders,
                options.groupedByFolder,
                options.recurse,
                options.noTopLevelKeepAwake,
                options.onUnreadable};
  if (options.groupedByFolder) {
    // Lines from an earlier call (clear first unset) keep collecting names.
    for (size_t i = 0; i < results.size(); ++i) {
      auto equals = results[i].find('=');
      if (equals != std::string::npos) search.groupLines.emplace(results[i].substr(0, equals), i);
    }
  }
  WalkFolder(search, root, Level::Top);
}

}  // namespace pixdoc
