// Big-endian byte output for segment headers and fields (all multi-byte
// numbers in a JBIG2 file are most significant byte first).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pixdoc::jbig2 {

class ByteWriter {
 public:
  void U8(uint32_t v) { bytes_.push_back(static_cast<uint8_t>(v)); }
  void U16(uint32_t v) {
    U8(v >> 8);
    U8(v);
  }
  void U32(uint32_t v) {
    U16(v >> 16);
    U16(v);
  }
  void I8(int v) { U8(static_cast<uint32_t>(v) & 0xFF); }
  void Append(const std::vector<uint8_t>& more) {
    bytes_.insert(bytes_.end(), more.begin(), more.end());
  }
  std::size_t Size() const { return bytes_.size(); }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }
  std::vector<uint8_t> Take() { return std::move(bytes_); }

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace pixdoc::jbig2
