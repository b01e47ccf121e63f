// Checks of a header's claims against the file that carries it, made before
// any memory is allocated for the claimed picture. Each codec can expand a
// byte of coded data into only so many bytes of pixels; a header that claims
// more than the file's data could give is refused, whatever it says.
#pragma once

#include <cstdint>
#include <string>

namespace pixdoc::imaging::detail {

// Size of the file in bytes; throws CodecFailure when it cannot be read.
std::uint64_t FileBytes(const std::string& path);

// Throws CodecFailure when `decodedBytes` exceeds `codedBytes` * `maxRatio`.
// A ratio of 0 means the codec gives no bound and nothing is checked.
void RequirePlausible(std::uint64_t decodedBytes, std::uint64_t codedBytes, double maxRatio);

// The largest expansion (decoded bytes per coded byte) of the general
// codecs, with some room: zlib's deflate can give at most 1032 bytes per
// byte; LZW with codes of 9 to 12 bits at most 4096 bytes per code; PackBits
// 128 bytes per 2.
inline constexpr double kDeflateMaxRatio = 1100;
inline constexpr double kLzwMaxRatio = 4096;
inline constexpr double kPackBitsMaxRatio = 64;

}  // namespace pixdoc::imaging::detail
