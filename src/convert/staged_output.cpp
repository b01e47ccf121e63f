#include "convert/staged_output.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "util/error.h"
#include "util/paths.h"

namespace pixdoc {
namespace {

// Leaves room in a 255-byte file name for the dot, ".part-XXXXXX" and the
// PDF library's own hidden name around this one.
constexpr size_t kLongestNamePart = 200;

[[noreturn]] void RaiseSaveFailure(const std::string& finalPath, int error) {
  throw Error("PDF文件保存失败!" + finalPath + " " + std::strerror(error));
}

// A file descriptor closed on every way out.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  [[nodiscard]] int Get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

StagedOutput::StagedOutput(std::string finalPath) : final_(std::move(finalPath)) {
  if (::access(final_.c_str(), F_OK) == 0 && ::access(final_.c_str(), W_OK) != 0) {
    RaiseSaveFailure(final_, errno);
  }
  const std::string folder = FolderOf(final_);
  const std::string name = final_.substr(folder.size());
  std::string pattern = folder + "." + name.substr(0, kLongestNamePart) + ".part-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  const int fd = ::mkostemp(buffer.data(), O_CLOEXEC);
  if (fd < 0) RaiseSaveFailure(final_, errno);
  ::close(fd);
  staged_.assign(buffer.data());
}

StagedOutput::~StagedOutput() {
  if (!published_) ::unlink(staged_.c_str());
}

std::uint64_t StagedOutput::Publish() {
  struct stat info {};
  {
    const Descriptor file(::open(staged_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (file.Get() < 0 || ::fstat(file.Get(), &info) != 0) RaiseSaveFailure(final_, errno);
  }
  if (::rename(staged_.c_str(), final_.c_str()) != 0) RaiseSaveFailure(final_, errno);
  published_ = true;
  // The new name outlasts a crash only once the folder is on disk too; a
  // file system that cannot sync folders still has the complete file.
  const Descriptor dir(::open(FolderOf(final_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.Get() >= 0) (void)::fsync(dir.Get());
  return static_cast<std::uint64_t>(info.st_size);
}

}  // namespace pixdoc
