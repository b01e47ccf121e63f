#include "src/image/staged_output.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/os/file_descriptor.h"
#include "src/util/error.h"
#include "src/util/paths.h"
#include "src/util/process_lifecycle.h"

namespace pixdoc {
namespace {

// Leaves room in a 255-byte file name for the dot, ".part-XXXXXX" and the
// PDF library's own hidden name around this one.
constexpr size_t kLongestNamePart = 200;

[[noreturn]] void RaiseSaveFailure(const std::string& failure, const std::string& finalPath,
                                   int error) {
  throw Error(failure + finalPath + " " + std::strerror(error));
}

// "." + the final name (cut to kLongestNamePart) + ".part-".
std::string StagedPrefix(const std::string& name) {
  return "." + name.substr(0, kLongestNamePart) + ".part-";
}

constexpr size_t kRandomPartLength = 6;  // the XXXXXX of mkostemp
constexpr size_t kLibraryRandomLength = 8;

// prefix + six characters (the staged file), or "." + that + "." + eight
// characters (the PDF library's own hidden file while it writes the staged one).
bool IsStagedName(std::string_view name, const std::string& prefix) {
  if (name.size() == prefix.size() + kRandomPartLength && name.starts_with(prefix)) return true;
  const size_t libraryLength = 1 + prefix.size() + kRandomPartLength + 1 + kLibraryRandomLength;
  return name.size() == libraryLength && name[0] == '.' && name.substr(1).starts_with(prefix) &&
         name[1 + prefix.size() + kRandomPartLength] == '.';
}

}  // namespace

void RemoveStagedLeftovers(const std::string& finalPath) {
  const std::string folder = FolderOf(finalPath);
  const std::string prefix = StagedPrefix(finalPath.substr(folder.size()));
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return;
  std::vector<std::string> found;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name(entry->d_name);
    if (IsStagedName(name, prefix)) found.emplace_back(name);
  }
  ::closedir(dir);
  for (const std::string& name : found) {
    struct stat info {};
    const std::string path = folder + name;
    if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) ::unlink(path.c_str());
  }
}

StagedOutput::StagedOutput(std::string finalPath, std::string failure)
    : final_(std::move(finalPath)), failure_(std::move(failure)) {
  if (::access(final_.c_str(), F_OK) == 0 && ::access(final_.c_str(), W_OK) != 0) {
    RaiseSaveFailure(failure_, final_, errno);
  }
  const std::string folder = FolderOf(final_);
  const std::string name = final_.substr(folder.size());
  std::string pattern = folder + StagedPrefix(name) + "XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  const os::FileDescriptor reserved(::mkostemp(buffer.data(), O_CLOEXEC));
  if (!reserved.IsOpen()) RaiseSaveFailure(failure_, final_, errno);
  staged_.assign(buffer.data());
}

StagedOutput::~StagedOutput() {
  if (!published_) ::unlink(staged_.c_str());
}

std::uint64_t StagedOutput::Publish() {
  // Nobody would record a PDF put in place for a run that has ended.
  if (!RequesterAlive()) throw Error("转换已结束,PDF文件未保存!" + final_);
  struct stat info {};
  {
    const os::FileDescriptor file(::open(staged_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (file.Get() < 0 || ::fstat(file.Get(), &info) != 0) {
      RaiseSaveFailure(failure_, final_, errno);
    }
  }
  if (::rename(staged_.c_str(), final_.c_str()) != 0) RaiseSaveFailure(failure_, final_, errno);
  published_ = true;
  // The new name outlasts a crash only once the folder is on disk too; a
  // file system that cannot sync folders still has the complete file.
  const os::FileDescriptor dir(::open(FolderOf(final_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.Get() >= 0) (void)::fsync(dir.Get());
  return static_cast<std::uint64_t>(info.st_size);
}

}  // namespace pixdoc
