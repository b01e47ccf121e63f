// The helpers linked into the program when it was built, each in the stored
// payload format (see qh_store_file.h). Defined by the generated source of the
// pixdoc_payloads library, which every program that deploys them links.
#pragma once

#include <cstdint>
#include <span>

#include "src/store/sha256.h"

namespace pixdoc {

// What the file a payload carries must be: its size and SHA-256, computed
// when the program was built.
struct StoredFileDigest {
  std::uint64_t size = 0;
  Sha256Digest sha256{};
};

std::span<const std::uint8_t> Jbig2Payload();
std::span<const std::uint8_t> PdfLibPayload();
std::span<const std::uint8_t> QhOcrPayload();
std::span<const std::uint8_t> SrgbProfilePayload();
StoredFileDigest Jbig2FileDigest();
StoredFileDigest PdfLibFileDigest();
StoredFileDigest QhOcrFileDigest();
StoredFileDigest SrgbProfileFileDigest();

}  // namespace pixdoc
