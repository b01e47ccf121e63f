/*
 * Creates one private folder per process and writes, names and removes files in it; Scratch
 * returns the single static instance, whose destructor deletes the folder and anything left there.
 * The folder goes under /dev/shm when writable, else TMPDIR or /tmp. Failing to create or write
 * aborts with the errno text.
 */
#include "fuzz/fuzz_scratch.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace pixdoc::fuzz {
namespace {

[[noreturn]] void Fail(const std::string& what) {
  std::perror(what.c_str());
  std::abort();
}

// tmpfs when the machine has it, so millions of small writes stay in memory.
std::string ScratchParent() {
  std::error_code ec;
  if (std::filesystem::is_directory("/dev/shm", ec) && access("/dev/shm", W_OK) == 0) {
    return "/dev/shm";
  }
  const char* tmp = std::getenv("TMPDIR");
  return tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
}

}  // namespace

FuzzScratch::FuzzScratch() {
  std::string pattern = ScratchParent() + "/pixdoc-fuzz-XXXXXX";
  // mkdtemp rewrites the six X's in place and creates the folder with mode 0700, so the pattern
  // must be a writable buffer; folder_ keeps the result.
  if (mkdtemp(pattern.data()) == nullptr) Fail("pixdoc fuzz: mkdtemp " + pattern);
  folder_ = pattern;
}

FuzzScratch::~FuzzScratch() {
  std::error_code ec;
  std::filesystem::remove_all(folder_, ec);
}

std::string FuzzScratch::Path(const std::string& name) const { return folder_ + "/" + name; }

std::string FuzzScratch::Write(const std::string& name, const std::uint8_t* data,
                               std::size_t size) const {
  const std::string path = Path(name);
  // O_TRUNC stops a short input from keeping the tail of a longer earlier one, and O_NOFOLLOW
  // refuses a symlink at that name.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) Fail("pixdoc fuzz: open " + path);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = write(fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      close(fd);
      Fail("pixdoc fuzz: write " + path);
    }
    done += static_cast<std::size_t>(n);
  }
  if (close(fd) != 0) Fail("pixdoc fuzz: close " + path);
  return path;
}

void FuzzScratch::Remove(const std::string& name) const {
  std::error_code ec;
  std::filesystem::remove(Path(name), ec);
}

FuzzScratch& Scratch() {
  static FuzzScratch scratch;
  return scratch;
}

}  // namespace pixdoc::fuzz
