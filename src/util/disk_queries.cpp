#include <dirent.h>
#include <sys/stat.h>

#include <memory>
#include <string>

#include "src/util/disk.h"
#include "src/util/error.h"
#include "src/util/paths.h"

namespace pixdoc {
namespace {

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

// "*" and "?" as a directory search understands them; "[" and "\" are
// ordinary characters in file names, so fnmatch would be wrong here.
bool WildcardMatch(std::string_view pattern, std::string_view name) {
  size_t p = 0, n = 0;
  // Greedy match with backtracking: starP and starN remember the last '*' and the name position it
  // began at, and on a mismatch the star takes one more character. "*.pdf" against "a.pdf": '*'
  // first takes nothing, fails at 'a', retries from n=1, then matches.
  size_t starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (starP != std::string_view::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Stars left over match the empty rest, so "ab*" accepts "ab".
  return p == pattern.size();
}

bool HasWildcard(std::string_view text) {
  return text.find_first_of("*?") != std::string_view::npos;
}

}  // namespace

bool EntryExists(std::string_view path) {
  if (path.empty()) return false;
  std::string text(path);
  struct stat info {};
  // lstat, so a symbolic link to nothing still counts as an entry.
  if (lstat(text.c_str(), &info) == 0) return true;
  auto slash = text.rfind('/');
  // Without a slash, the pattern is looked up in the current folder.
  std::string folder = slash == std::string::npos ? std::string(".") : text.substr(0, slash + 1);
  std::string pattern = slash == std::string::npos ? text : text.substr(slash + 1);
  if (!HasWildcard(pattern)) return false;
  DirHandle dir(opendir(folder.c_str()));
  if (!dir) return false;
  while (dirent* entry = readdir(dir.get())) {
    std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    if (WildcardMatch(pattern, name)) return true;
  }
  return false;
}

bool FolderExists(std::string_view path) {
  if (path.empty()) return false;
  struct stat info {};
  return stat(std::string(path).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

int PathKind(std::string_view path) {
  std::string text = TrimBlanks(path);
  if (text.empty()) return 0;
  struct stat info {};
  if (stat(text.c_str(), &info) != 0) return 0;
  return S_ISDIR(info.st_mode) ? 2 : 1;
}

std::uint64_t FileSize64(std::string_view path, FileSizeOptions options) {
  // This start value is returned when the stat below fails.
  std::uint64_t size = options.missingAsZero ? 0 : kUnknownSize;
  if (options.mustExist && !EntryExists(path)) throw Error("文件不存在!" + std::string(path));
  struct stat info {};
  // A folder is an entry without a size of its own, as a directory listing
  // reports it.
  if (!path.empty() && stat(std::string(path).c_str(), &info) == 0) {
    size = S_ISDIR(info.st_mode) ? 0 : static_cast<std::uint64_t>(info.st_size);
  }
  return size;
}

bool IsReadOnly(std::string_view path) {
  struct stat info {};
  if (path.empty() || stat(std::string(path).c_str(), &info) != 0) return false;
  return (info.st_mode & S_IWUSR) == 0;
}

bool SetReadOnly(std::string_view path, bool readOnly) {
  if (!EntryExists(path)) return false;
  std::string text(path);
  struct stat info {};
  if (stat(text.c_str(), &info) != 0) return false;
  // Only the permission bits are kept; the chmod result is unchecked, and the re-read below
  // decides the answer.
  mode_t mode = info.st_mode & 07777;
  mode_t wanted = readOnly ? (mode & ~S_IWUSR) : (mode | S_IWUSR);
  if (wanted != mode) chmod(text.c_str(), wanted);
  return IsReadOnly(text) == readOnly;
}

}  // namespace pixdoc
