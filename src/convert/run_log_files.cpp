#include "convert/run_log_files.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

#include "util/error.h"
#include "util/paths.h"

namespace pixdoc {
namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace

std::string DefaultRunLogFolder() {
  // The program folder, or the user's state folder when an installed program
  // lives where its users cannot write; the latter may not exist yet.
  const std::string folder = StateFolder();
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  return folder;
}

void SaveRunLog(const std::string& path, const std::vector<std::string>& lines) {
  FileHandle file(std::fopen(path.c_str(), "wb"));
  if (!file) throw Error("日志保存失败!" + path);
  bool ok = true;
  for (const std::string& line : lines) {
    ok = ok && std::fwrite(line.data(), 1, line.size(), file.get()) == line.size();
    ok = ok && std::fwrite("\r\n", 1, 2, file.get()) == 2;
  }
  // A full disk often shows only when the buffer is flushed.
  ok = std::fclose(file.release()) == 0 && ok;
  if (!ok) throw Error("日志保存失败!" + path);
}

}  // namespace pixdoc
