#include "src/util/run_temp_folder.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <system_error>

#include "platform/os/folder_slash.h"
#include "platform/os/private_folder.h"
#include "platform/os/process_start.h"
#include "src/util/error.h"
#include "src/util/whole_file_write.h"

namespace pixdoc {
namespace {

namespace fs = std::filesystem;

// Enough for every other run ending at the same moment to have removed the
// shared folder once.
constexpr int kCreateAttempts = 16;


std::string ReadSmallFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string text;
  if (!in) return text;
  text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return text.size() > 4096 ? std::string() : text;
}

std::optional<unsigned long long> ParseNumber(std::string_view text) {
  unsigned long long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

bool IsOwnRealFolder(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
         info.st_uid == ::getuid();
}

// Whether the run that made `folder` (named prefix_<pid>...) may still be
// using it.
bool OwnerMayRun(const std::string& folder, unsigned long long pidFromName) {
  std::istringstream owner(ReadSmallFile(folder + kRunOwnerFileName));
  std::string pidText, startText;
  if (owner >> pidText >> startText) {
    if (const auto pid = ParseNumber(pidText)) {
      const std::optional<std::string> start = os::ProcessStartTime(*pid);
      return start && *start == startText;
    }
  }
  return os::ProcessStartTime(pidFromName).has_value();
}

}  // namespace

void RemoveStaleRunFolders(const std::string& sharedFolder, std::string_view prefix) {
  // Without /proc no process could be told running, and every folder, live
  // ones too, would look stale.
  if (!os::ProcessStartTime(::getpid())) return;
  const std::string head = std::string(prefix) + "_";
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(sharedFolder, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.compare(0, head.size(), head) != 0) continue;
    const std::string pidText = name.substr(head.size(), name.find('_', head.size()) - head.size());
    const std::optional<unsigned long long> pid = ParseNumber(pidText);
    if (!pid) continue;
    const std::string folder = os::WithTrailingSlash(entry.path().string());
    if (!IsOwnRealFolder(entry.path().string()) || OwnerMayRun(folder, *pid)) continue;
    std::error_code ignored;
    fs::remove_all(entry.path(), ignored);  // never follows a link inside
  }
}

std::string MakeRunTempFolder(const std::string& sharedFolder, std::string_view prefix) {
  const std::string shared = os::WithTrailingSlash(sharedFolder);
  const auto pid = static_cast<unsigned long long>(::getpid());
  std::string pattern;
  // A run that ends at this moment removes the shared folder once it is
  // empty, possibly between its creation here and that of ours inside it:
  // making both again succeeds, since each ending run removes it at most once.
  for (int attempt = 0;; ++attempt) {
    std::string why;
    if (!os::EnsurePrivateFolder(shared, why)) {
      throw Error("文件夹创建失败!\r\n" + shared + "," + why);
    }
    if (attempt == 0) RemoveStaleRunFolders(shared, prefix);
    pattern = shared + std::string(prefix) + "_" + std::to_string(pid) + "_XXXXXX";
    if (::mkdtemp(pattern.data()) != nullptr) break;
    if (errno != ENOENT || attempt + 1 == kCreateAttempts) {
      throw Error("文件夹创建失败!\r\n" + pattern + "," + std::strerror(errno));
    }
  }
  const std::string folder = pattern + "/";
  const std::optional<std::string> start = os::ProcessStartTime(pid);
  const std::string owner = std::to_string(pid) + " " + start.value_or("0") + "\n";
  try {
    WriteWholeFile(folder + kRunOwnerFileName, owner, 0600,
                   "文件夹创建失败!\r\n" + folder + ",");
  } catch (const Error&) {
    std::error_code ignored;
    fs::remove_all(pattern, ignored);
    throw;
  }
  return folder;
}

}  // namespace pixdoc
