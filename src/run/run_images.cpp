#include "src/run/run_images.h"

#include <algorithm>
#include <cstdint>

#include "platform/os/message_pump.h"
#include "src/run/run_journal.h"
#include "src/run/run_lock.h"
#include "src/util/paths.h"

namespace pixdoc {

std::string RunRootFolder(bool single, const std::string& inputPath) {
  return single ? FolderOf(inputPath) : inputPath;
}

RunImages CollectRunImages(const RunImageSearch& search) {
  RunImages found;
  if (search.single) {
    found.files.push_back(search.inputPath);
    return found;
  }
  std::uint64_t totalSize = 0;
  SearchFiles(search.inputPath, found.files, totalSize, search.masks,
              {.clearFirst = true,
               .recurse = true,
               .fullPaths = true,
               .showProgress = search.showProgress,
               .onUnreadable = [&found](const std::string& folder, const std::string& reason) {
                 found.unreadable.emplace_back(folder, reason);
               }});
  // A run into its own input tree must not take its lock file or its
  // journal for an image, nor anything in a plan's run folder.
  std::erase(found.files, search.outputFolder + kRunLockName);
  std::erase(found.files, search.outputFolder + kJournalName);
  if (!search.excludedFolder.empty()) {
    std::erase_if(found.files, [&](const std::string& file) {
      return file.starts_with(search.excludedFolder);
    });
  }
  found.complete = !os::IsTerminating();
  return found;
}

}  // namespace pixdoc
