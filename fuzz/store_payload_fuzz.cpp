// The stored-component payload inflater. Besides the sanitizers it checks the
// promise of InflatePayload: an accepted payload gives exactly as many bytes
// as its size field says, and a refused one says why.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "src/store/payload_inflate.h"
#include "src/util/error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> payload(data, size);
  std::vector<std::uint8_t> file;
  try {
    file = pixdoc::InflatePayload(payload);
  } catch (const pixdoc::Error& error) {
    if (error.Message().empty()) {
      std::fprintf(stderr, "pixdoc fuzz: payload refused without a reason\n");
      std::abort();
    }
    return 0;
  }
  const std::size_t declared =
      size == 0 ? 0
                : (std::size_t{data[0]} | std::size_t{data[1]} << 8 | std::size_t{data[2]} << 16 |
                   std::size_t{data[3]} << 24);
  if (file.size() != declared) {
    std::fprintf(stderr, "pixdoc fuzz: payload accepted with %zu bytes, %zu declared\n",
                 file.size(), declared);
    std::abort();
  }
  return 0;
}
