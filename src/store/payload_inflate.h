// Turning a stored payload back into the file it carries.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace pixdoc {

// The file a payload carries: empty for an empty payload; otherwise the
// payload is a 4-byte little-endian size followed by one complete zlib
// stream that inflates to exactly that many bytes and nothing after it.
// Raises pixdoc::Error saying what was wrong (in English, for the caller to
// put in its own message) for anything else.
[[nodiscard]] std::vector<std::uint8_t> InflatePayload(std::span<const std::uint8_t> payload);

}  // namespace pixdoc
