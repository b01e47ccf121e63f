// Making a folder together with the folders above it that are missing.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace pixdoc::os {

struct MadeFolderPath {
  // The folders this call made, innermost first: the order to remove them in.
  std::vector<std::string> made;
  // errno of the folder that could not be made; 0 when the whole path is
  // there.
  int error = 0;
};

// Makes `folder` (a trailing "/" is ignored) and every missing folder above
// it, outermost first, each with `mode` less the umask. Folders that exist,
// or appear meanwhile, are left as they are; the first folder that cannot
// be made ends the call.
[[nodiscard]] MadeFolderPath MakeFolderPath(const std::string& folder, mode_t mode);

}  // namespace pixdoc::os
