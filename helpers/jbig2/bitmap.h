// A 1-bit image as the coders see it: 1 is black, rows of bytes, most
// significant bit first. Every row carries at least four zero bytes past its
// last pixel so that context windows may read beyond the right edge without
// bounds checks, and the unused bits of the last byte are always zero.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pixdoc::jbig2 {

class Bitmap {
 public:
  Bitmap() = default;
  Bitmap(int width, int height)
      : width_(width), height_(height), stride_((width + 7) / 8 + 4),
        data_(static_cast<std::size_t>(stride_) * height, 0) {}

  int Width() const { return width_; }
  int Height() const { return height_; }
  int Stride() const { return stride_; }
  bool Empty() const { return width_ == 0 || height_ == 0; }

  const uint8_t* Row(int y) const { return data_.data() + static_cast<std::size_t>(y) * stride_; }
  uint8_t* Row(int y) { return data_.data() + static_cast<std::size_t>(y) * stride_; }

  int Get(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
    return (Row(y)[x >> 3] >> (7 - (x & 7))) & 1;
  }
  void Set(int x, int y) { Row(y)[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7)); }
  void Clear(int x, int y) { Row(y)[x >> 3] &= static_cast<uint8_t>(~(0x80 >> (x & 7))); }

  // Sets pixels [x0, x1] of row y (inclusive, clipped to the row).
  void SetRun(int y, int x0, int x1);

  // True when row y equals row y - 1 (row -1 counts as white).
  bool RowEqualsPrevious(int y) const;

  bool operator==(const Bitmap& other) const;

 private:
  int width_ = 0;
  int height_ = 0;
  int stride_ = 0;
  std::vector<uint8_t> data_;
};

}  // namespace pixdoc::jbig2
