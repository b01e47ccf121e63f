// SHA-256 (FIPS 180-4), for telling a deployed helper from the copy the
// program carries. Used by the build-time packer and by the deployment, so
// both compute the same digest.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace pixdoc {

using Sha256Digest = std::array<std::uint8_t, 32>;

class Sha256 {
 public:
  Sha256();
  void Update(const void* data, std::size_t size);
  // Ends the computation; the object is not used again afterwards.
  [[nodiscard]] Sha256Digest Finish();

 private:
  void Block(const std::uint8_t* block);

  std::array<std::uint32_t, 8> state_;
  std::array<std::uint8_t, 64> buffer_{};
  std::size_t buffered_ = 0;
  std::uint64_t totalBytes_ = 0;
};

// Lower-case hexadecimal, 64 characters.
[[nodiscard]] std::string HexDigest(const Sha256Digest& digest);

}  // namespace pixdoc
