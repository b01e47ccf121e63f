// The "/" at the end of a folder path. Folders are kept ending in "/"
// throughout the program, so that a name is appended to them directly; a
// folder's own name is read without it.
#pragma once

#include <string>

namespace pixdoc::os {

// `folder` ending in "/". An empty folder becomes "/": a caller for which ""
// means something else (no folder chosen) tests for it first.
[[nodiscard]] inline std::string WithTrailingSlash(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

// `path` without the "/"s at its end; the root stays "/".
[[nodiscard]] inline std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace pixdoc::os
