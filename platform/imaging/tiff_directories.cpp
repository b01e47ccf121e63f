#include "imaging/tiff_directories.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <unordered_set>

#include "imaging/data_bounds.h"
#include "imaging/frame_codecs.h"

namespace pixdoc::imaging::detail {
namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

class ByteSource {
 public:
  ByteSource(const std::string& path, std::uint64_t size)
      : file_(std::fopen(path.c_str(), "rb")), size_(size) {
    if (!file_) throw CodecFailure("cannot open");
  }

  // `count` bytes at `offset`, all inside the file, or throws.
  void Read(std::uint64_t offset, unsigned char* out, std::uint64_t count) {
    if (offset > size_ || count > size_ - offset) throw CodecFailure("directory outside the file");
    if (fseeko(file_.get(), static_cast<off_t>(offset), SEEK_SET) != 0 ||
        std::fread(out, 1, count, file_.get()) != count)
      throw CodecFailure("cannot read directory");
  }

  std::uint64_t Size() const { return size_; }

 private:
  std::unique_ptr<std::FILE, FileCloser> file_;
  std::uint64_t size_;
};

}  // namespace

int CountTiffDirectories(const std::string& path) {
  ByteSource source(path, FileBytes(path));
  unsigned char header[16] = {};
  source.Read(0, header, 8);
  const bool little = header[0] == 'I';
  auto number = [little](const unsigned char* b, int bytes) {
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) {
      const std::uint64_t byte = little ? b[i] : b[bytes - 1 - i];
      v |= byte << (8 * i);
    }
    return v;
  };
  const std::uint64_t version = number(header + 2, 2);
  const bool big = version == 43;
  if (version != 42 && !big) throw CodecFailure("not a TIFF");
  if (big) source.Read(0, header, 16);
  const int offsetBytes = big ? 8 : 4;
  const int countBytes = big ? 8 : 2;
  const int entryBytes = big ? 20 : 12;
  std::uint64_t next = big ? number(header + 8, 8) : number(header + 4, 4);

  std::unordered_set<std::uint64_t> seen;
  int count = 0;
  while (next != 0) {
    if (!seen.insert(next).second) throw CodecFailure("directory chain loops");
    unsigned char field[8] = {};
    source.Read(next, field, static_cast<std::uint64_t>(countBytes));
    const std::uint64_t entries = number(field, countBytes);
    if (entries == 0) throw CodecFailure("empty directory");
    const std::uint64_t link = next + static_cast<std::uint64_t>(countBytes);
    if (entries > (source.Size() - link) / static_cast<std::uint64_t>(entryBytes))
      throw CodecFailure("directory outside the file");
    source.Read(link + entries * static_cast<std::uint64_t>(entryBytes), field,
                static_cast<std::uint64_t>(offsetBytes));
    next = number(field, offsetBytes);
    if (++count == 0x7FFFFFFF) throw CodecFailure("too many directories");
  }
  if (count == 0) throw CodecFailure("no directory");
  return count;
}

}  // namespace pixdoc::imaging::detail
