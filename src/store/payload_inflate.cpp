/*
 * Turns a stored payload back into its file bytes. It reads the 4-byte little-endian size, then
 * inflates the rest through InflateStream, which pairs inflateInit with inflateEnd so that every
 * throw below still releases zlib. Output grows chunk by chunk, capped one byte past the declared
 * size. Any mismatch, damage, truncation or trailing byte raises Error.
 */
#include "src/store/payload_inflate.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "src/util/error.h"

namespace pixdoc {
namespace {

class InflateStream {
 public:
  // ok_ records whether inflateInit succeeded, so the destructor ends only a stream that was
  // started.
  InflateStream() { ok_ = inflateInit(&stream_) == Z_OK; }
  ~InflateStream() {
    if (ok_) inflateEnd(&stream_);
  }
  InflateStream(const InflateStream&) = delete;
  InflateStream& operator=(const InflateStream&) = delete;
  bool Ok() const { return ok_; }
  z_stream& Get() { return stream_; }

 private:
  z_stream stream_{};
  bool ok_ = false;
};

std::int32_t ReadSizeField(const std::uint8_t* p) {
  const std::uint32_t u = std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 |
                          std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
  std::int32_t value;
  // Copying the unsigned bits into an int32 keeps the bit pattern: bytes 00 00 00 80 give
  // 0x80000000, read as a negative value and refused by the caller.
  std::memcpy(&value, &u, sizeof value);
  return value;
}

}  // namespace

std::vector<std::uint8_t> InflatePayload(std::span<const std::uint8_t> payload) {
  std::vector<std::uint8_t> file;
  // An empty payload stands for an empty file and never reaches zlib.
  if (payload.empty()) return file;
  if (payload.size() < 4) throw Error("payload shorter than its size field");
  const std::int32_t declared = ReadSizeField(payload.data());
  if (declared < 0) throw Error("negative size field");
  const std::size_t expected = static_cast<std::size_t>(declared);

  InflateStream inflater;
  if (!inflater.Ok()) throw Error("zlib could not start");
  z_stream& z = inflater.Get();
  const std::span<const std::uint8_t> stream = payload.subspan(4);
  z.next_in = const_cast<Bytef*>(stream.data());
  z.avail_in = static_cast<uInt>(stream.size());

  // A damaged size field must not make us reserve gigabytes up front: grow as
  // the data actually inflates, one byte past the declared size at most so
  // that a stream longer than declared is caught.
  constexpr std::size_t kChunk = 1 << 18;
  int status = Z_OK;
  while (status != Z_STREAM_END) {
    // file.size() never exceeds expected + 1, so this cannot wrap. With expected 10, the first
    // pass offers 11 bytes. A stream longer than declared fills the 11th byte, the next room is 0,
    // the loop breaks, and the size check below raises.
    const std::size_t room = std::min(kChunk, expected + 1 - file.size());
    if (room == 0) break;
    const std::size_t used = file.size();
    file.resize(used + room);
    z.next_out = file.data() + used;
    z.avail_out = static_cast<uInt>(room);
    status = inflate(&z, Z_NO_FLUSH);
    file.resize(used + room - z.avail_out);
    if (status == Z_STREAM_END) break;
    if (status != Z_OK) throw Error(z.msg ? z.msg : "damaged zlib stream");
    // All input is used and room is left, yet the stream has not ended, so the stream is cut
    // short.
    if (z.avail_in == 0 && z.avail_out != 0) throw Error("zlib stream ends early");
  }
  if (status != Z_STREAM_END || file.size() != expected) {
    throw Error("inflated size differs from the size field");
  }
  // Input left after Z_STREAM_END means bytes follow the zlib stream.
  if (z.avail_in != 0) throw Error("bytes after the zlib stream");
  return file;
}

}  // namespace pixdoc
