// Saving the run logs as text files, and the folder they go to.
#pragma once

#include <string>
#include <vector>

namespace pixdoc {

// EnsureStateFolder(): the program folder when this process may write there
// and no other user can, otherwise the per-user private state folder;
// created when missing. Ends with "/". Raises when that folder is refused.
std::string DefaultRunLogFolder();

// Writes the lines, each ended by CR LF, as UTF-8 without byte-order mark,
// through a new file that replaces an earlier one (or a symbolic link put in
// its place) only when complete. Raises "日志保存失败!" + path.
void SaveRunLog(const std::string& path, const std::vector<std::string>& lines);

}  // namespace pixdoc
