#include "src/run/run_log_files.h"

#include <string_view>

#include "src/util/error.h"
#include "src/util/paths.h"
#include "src/util/whole_file_write.h"

namespace pixdoc {

std::string DefaultRunLogFolder() {
  // The program folder, or the user's private state folder when an installed
  // program lives where its users (or others) cannot be trusted to write.
  return EnsureStateFolder();
}

void SaveRunLog(const std::string& path, const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += line;
    text += "\r\n";
  }
  // Through a new file and a rename: an earlier log stays whole until the
  // new one is complete, and a symbolic link planted under the log's name is
  // replaced, never written through.
  WriteWholeFile(path, text, 0644, "日志保存失败!" + path + ",");
}

}  // namespace pixdoc
