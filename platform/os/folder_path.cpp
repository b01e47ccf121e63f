/*
 * Walks up from the folder to the first level that exists, collecting each missing level, then
 * makes them outermost first, noting each one made and stopping at the first error other than
 * EEXIST.
 */
#include "platform/os/folder_path.h"

#include "platform/os/folder_slash.h"

#include <sys/stat.h>

#include <cerrno>

namespace pixdoc::os {

MadeFolderPath MakeFolderPath(const std::string& folder, mode_t mode) {
  // The levels that are missing, innermost first.
  std::vector<std::string> missing;
  std::string level = folder;
  // For "/a/b/c/" with only "/a" present, missing holds "/a/b/c", then "/a/b"; mkdir runs on
  // "/a/b" first.
  while (level.size() > 1) {
    level = WithoutTrailingSlashes(std::move(level));
    struct stat info {};
    if (::stat(level.c_str(), &info) == 0) break;
    missing.push_back(level);
    const size_t slash = level.rfind('/');
    if (slash == std::string::npos) break;
    level.resize(slash + 1);
  }
  MadeFolderPath result;
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (::mkdir(it->c_str(), mode) == 0) {
      result.made.insert(result.made.begin(), *it);
    } else if (errno != EEXIST) {
      result.error = errno;
      break;
    }
  }
  return result;
}

}  // namespace pixdoc::os
