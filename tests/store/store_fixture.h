// Shared by the stored-component tests: payloads made in the test (scratch
// folders and files: tests/support).
#pragma once

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tests/support/file_contents.h"
#include "tests/support/scratch_folder.h"

namespace pixdoc::testing {

inline std::vector<std::uint8_t> MakeContent(std::size_t size, unsigned start) {
  std::vector<std::uint8_t> bytes(size);
  std::minstd_rand generator(start);  // fixed generator state: the same bytes on every run
  for (auto& b : bytes) b = static_cast<std::uint8_t>(generator() % 7 == 0 ? generator() : 'a');
  return bytes;
}

// 4-byte little-endian size, then a zlib stream of `level`.
inline std::vector<std::uint8_t> MakePayload(const std::vector<std::uint8_t>& file, int level = 1,
                                             std::int64_t sizeField = -1) {
  uLongf packedSize = compressBound(static_cast<uLong>(file.size()));
  std::vector<std::uint8_t> packed(packedSize);
  compress2(packed.data(), &packedSize, file.data(), static_cast<uLong>(file.size()), level);
  packed.resize(packedSize);
  const auto size = static_cast<std::uint32_t>(sizeField < 0 ? file.size() : sizeField);
  std::vector<std::uint8_t> payload(4 + packed.size());
  for (int i = 0; i < 4; ++i) payload[i] = static_cast<std::uint8_t>(size >> (8 * i));
  std::copy(packed.begin(), packed.end(), payload.begin() + 4);
  return payload;
}

}  // namespace pixdoc::testing
