/*
 * Reads the directory chain of a classic or BigTIFF file straight from its bytes. ByteSource
 * bounds every read by the size FileBytes reports. DirectoryChain parses the header once, then
 * follows each directory's link to the next and hands that directory's entry span to a callback.
 * Both public functions build a fresh chain on each call: one walks to the end to count, the other
 * stops at the wanted index to read one tag.
 */
#include "platform/imaging/tiff_directories.h"

#include <cstdio>
#include <functional>
#include <memory>
#include <unordered_set>

#include "platform/imaging/data_bounds.h"
#include "platform/imaging/frame_codecs.h"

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
    // Checked as count > size_ - offset, after offset > size_, so neither an addition nor the
    // subtraction can wrap around.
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

// Walks the chain of directories of a classic or BigTIFF file.
class DirectoryChain {
 public:
  explicit DirectoryChain(const std::string& path) : source_(path, FileBytes(path)) {
    unsigned char header[16] = {};
    source_.Read(0, header, 8);
    // Any first byte but 'I' means big-endian. BigTIFF (43) has a 16-byte header with an 8-byte
    // first link at byte 8; classic (42) has a 4-byte one at byte 4.
    little_ = header[0] == 'I';
    const std::uint64_t version = Number(header + 2, 2);
    big_ = version == 43;
    if (version != 42 && !big_) throw CodecFailure("not a TIFF");
    if (big_) source_.Read(0, header, 16);
    next_ = big_ ? Number(header + 8, 8) : Number(header + 4, 4);
  }

  // Calls `visit` with each directory's index, its first entry's offset and
  // its number of entries, until it returns false or the chain ends. Returns
  // the number of directories visited.
  int Walk(const std::function<bool(int, std::uint64_t, std::uint64_t)>& visit) {
    std::unordered_set<std::uint64_t> seen;
    int count = 0;
    while (next_ != 0) {
      if (!seen.insert(next_).second) throw CodecFailure("directory chain loops");
      unsigned char field[8] = {};
      source_.Read(next_, field, CountBytes());
      const std::uint64_t entries = Number(field, CountBytes());
      if (entries == 0) throw CodecFailure("empty directory");
      // The count just read fits in the file, so first never exceeds its size, and dividing avoids
      // overflowing entries * EntryBytes(). Example: a classic directory at 8 with 10 entries
      // holds its entries at bytes 10 to 129 and its link at 130.
      const std::uint64_t first = next_ + CountBytes();
      if (entries > (source_.Size() - first) / EntryBytes())
        throw CodecFailure("directory outside the file");
      // The link is read before visit is called, so a directory whose link lies outside the file
      // throws even when it is the one wanted.
      source_.Read(first + entries * EntryBytes(), field, OffsetBytes());
      next_ = Number(field, OffsetBytes());
      if (!visit(count, first, entries)) return count + 1;
      if (++count == 0x7FFFFFFF) throw CodecFailure("too many directories");
    }
    return count;
  }

  // The one whole number held by the entry of `tag` among `entries` at
  // `first`; nullopt when there is none.
  std::optional<std::uint64_t> EntryNumber(std::uint64_t first, std::uint64_t entries,
                                           std::uint16_t tag) {
    unsigned char entry[20] = {};
    for (std::uint64_t i = 0; i < entries; ++i) {
      source_.Read(first + i * EntryBytes(), entry, EntryBytes());
      // Only the first entry with the tag counts; a later duplicate is never read.
      if (Number(entry, 2) != tag) continue;
      const std::uint64_t type = Number(entry + 2, 2);
      const std::uint64_t count = Number(entry + 4, big_ ? 8 : 4);
      // The value field follows tag, type and count, and a single value sits in its first bytes.
      // Reading 1, 2 or 4 of them in the file's byte order gives the value; only BigTIFF's field
      // is wide enough for 8.
      const unsigned char* value = entry + (big_ ? 12 : 8);
      if (count != 1) return std::nullopt;
      switch (type) {
        case 1: return Number(value, 1);                    // BYTE
        case 3: return Number(value, 2);                    // SHORT
        case 4: case 13: return Number(value, 4);           // LONG, IFD
        case 16: case 18:                                   // LONG8, IFD8
          if (big_) return Number(value, 8);
          return std::nullopt;
        default: return std::nullopt;
      }
    }
    return std::nullopt;
  }

 private:
  std::uint64_t Number(const unsigned char* b, int bytes) const {
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) {
      const std::uint64_t byte = little_ ? b[i] : b[bytes - 1 - i];
      v |= byte << (8 * i);
    }
    return v;
  }
  int OffsetBytes() const { return big_ ? 8 : 4; }
  int CountBytes() const { return big_ ? 8 : 2; }
  std::uint64_t EntryBytes() const { return big_ ? 20 : 12; }

  ByteSource source_;
  bool little_ = true;
  bool big_ = false;
  std::uint64_t next_ = 0;
};

}  // namespace

int CountTiffDirectories(const std::string& path) {
  DirectoryChain chain(path);
  const int count = chain.Walk([](int, std::uint64_t, std::uint64_t) { return true; });
  // A first link of 0 means no directory at all, which is an error rather than a count of zero.
  if (count == 0) throw CodecFailure("no directory");
  return count;
}

std::optional<std::uint64_t> TiffDirectoryNumber(const std::string& path, int index,
                                                 std::uint16_t tag) {
  DirectoryChain chain(path);
  std::optional<std::uint64_t> number;
  bool found = false;
  chain.Walk([&](int at, std::uint64_t first, std::uint64_t entries) {
    if (at != index) return true;
    number = chain.EntryNumber(first, entries, tag);
    found = true;
    return false;
  });
  // A negative index, or one past the last directory, leaves found false once the whole chain has
  // been checked.
  if (!found) throw CodecFailure("no such directory");
  return number;
}

}  // namespace pixdoc::imaging::detail
