// Turning a stored payload back into the file it carries.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace pixdoc {

// Fills `file` and returns true when the payload is empty (an empty file) or
// is a 4-byte little-endian size followed by one complete zlib stream that
// inflates to exactly that many bytes and nothing after it. Otherwise returns
// false with `why` saying what was wrong; `file` is then unspecified.
bool InflatePayload(std::span<const std::uint8_t> payload, std::vector<std::uint8_t>& file,
                    std::string& why);

}  // namespace pixdoc
