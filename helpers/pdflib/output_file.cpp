#include "helpers/pdflib/output_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "helpers/pdflib/pdf_failure.h"

namespace pdflib {
namespace {

// Leaves room in a 255-byte file name for the dot and the random part.
constexpr size_t kLongestNamePart = 200;
constexpr int kNameAttempts = 100;

std::string SystemReason(int error) { return std::strerror(error); }

std::string RandomPart() {
  static const char kLetters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char bytes[8] = {};
  if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    // Names are also tried exclusively, so a weak source only costs retries.
    const unsigned long mix = static_cast<unsigned long>(getpid()) * 2654435761ul ^
                              static_cast<unsigned long>(clock());
    for (size_t i = 0; i < sizeof bytes; ++i) {
      bytes[i] ^= static_cast<unsigned char>(mix >> (i * 3));
    }
  }
  std::string part;
  for (unsigned char b : bytes) part.push_back(kLetters[b % (sizeof kLetters - 1)]);
  return part;
}

}  // namespace

OutputFile::OutputFile(const std::string& path) : path_(path) {
  struct stat info {};
  if (stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
    if (S_ISDIR(info.st_mode)) {
      throw Failure("Couldn't open PDF file '" + path + "' for writing (" +
                    SystemReason(EISDIR) + ")");
    }
    // A device or a pipe cannot be replaced by a rename; it gets the bytes
    // as they are written and is never removed.
    file_ = std::fopen(path.c_str(), "wb");
    if (file_ == nullptr) {
      throw Failure("Couldn't open PDF file '" + path + "' for writing (" +
                    SystemReason(errno) + ")");
    }
    device_ = info.st_dev;
    inode_ = info.st_ino;
    return;
  }
  OpenTemporary();
}

void OutputFile::OpenTemporary() {
  const size_t slash = path_.rfind('/');
  const std::string folder =
      slash == std::string::npos ? std::string() : path_.substr(0, slash + 1);
  const std::string name = path_.substr(folder.size());
  if (name.empty() || name == "." || name == "..") {
    throw Failure("Couldn't open PDF file '" + path_ + "' for writing (" + SystemReason(EISDIR) +
                  ")");
  }
  // An earlier file that may not be written keeps that protection, although
  // the rename would only need the folder to be writable.
  if (access(path_.c_str(), F_OK) == 0 && access(path_.c_str(), W_OK) != 0) {
    throw Failure("Couldn't open PDF file '" + path_ + "' for writing (" + SystemReason(errno) +
                  ")");
  }
  const std::string stem = folder + "." + name.substr(0, kLongestNamePart) + ".";
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const std::string candidate = stem + RandomPart();
    const int fd = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      throw Failure("Couldn't open PDF file '" + path_ + "' for writing (" + SystemReason(errno) +
                    ")");
    }
    struct stat info {};
    file_ = fstat(fd, &info) == 0 ? fdopen(fd, "wb") : nullptr;
    if (file_ == nullptr) {
      const int error = errno;
      close(fd);
      unlink(candidate.c_str());
      throw Failure("Couldn't open PDF file '" + path_ + "' for writing (" + SystemReason(error) +
                    ")");
    }
    temporary_ = candidate;
    device_ = info.st_dev;
    inode_ = info.st_ino;
    return;
  }
  throw Failure("Couldn't open PDF file '" + path_ + "' for writing (no free temporary name)");
}

OutputFile::~OutputFile() { Discard(); }

void OutputFile::Commit() {
  if (file_ == nullptr) throw Failure("PDF file '" + path_ + "' is already closed");
  std::FILE* file = file_;
  file_ = nullptr;
  int error = 0;
  if (std::fflush(file) != 0) error = errno;
  if (error == 0 && !temporary_.empty() && fsync(fileno(file)) != 0) error = errno;
  if (std::fclose(file) != 0 && error == 0) error = errno;
  if (error == 0 && !temporary_.empty() && rename(temporary_.c_str(), path_.c_str()) != 0) {
    error = errno;
  }
  if (error != 0) {
    Discard();
    throw WriteFailure(path_, SystemReason(error));
  }
  if (temporary_.empty()) return;
  temporary_.clear();
  // The new name lasts a crash only once the folder is on disk too; a file
  // system that cannot sync folders still has the complete file.
  const size_t slash = path_.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : path_.substr(0, slash + 1);
  const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    (void)fsync(dir);
    close(dir);
  }
}

void OutputFile::Discard() noexcept {
  if (file_ != nullptr) {
    std::fclose(file_);
    file_ = nullptr;
  }
  if (temporary_.empty()) return;
  // Only the file made here goes, never one that took its name meanwhile.
  struct stat info {};
  if (lstat(temporary_.c_str(), &info) == 0 && info.st_dev == device_ && info.st_ino == inode_) {
    unlink(temporary_.c_str());
  }
  temporary_.clear();
}

bool OutputFile::IsOutput(const struct stat& file) const {
  if (file.st_dev == device_ && file.st_ino == inode_) return true;
  struct stat named {};
  return stat(path_.c_str(), &named) == 0 && file.st_dev == named.st_dev &&
         file.st_ino == named.st_ino;
}

}  // namespace pdflib
