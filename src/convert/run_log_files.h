// Saving the run logs as text files, and the folder they go to.
#pragma once

#include <string>
#include <vector>

namespace pixdoc {

// StateFolder(): the program folder when this process may write there,
// otherwise the per-user state folder; created when missing. Ends with "/".
std::string DefaultRunLogFolder();

// Writes the lines, each ended by CR LF, as UTF-8 without byte-order mark,
// replacing an earlier file. Raises "日志保存失败!" + path.
void SaveRunLog(const std::string& path, const std::vector<std::string>& lines);

}  // namespace pixdoc
