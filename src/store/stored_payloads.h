// The helpers linked into the program when it was built, each in the stored
// payload format (see qh_store_file.h). Defined by the generated source of the
// pixdoc_payloads library, which every program that deploys them links.
#pragma once

#include <cstdint>
#include <span>

namespace pixdoc {

std::span<const std::uint8_t> Jbig2Payload();
std::span<const std::uint8_t> PdfLibPayload();

}  // namespace pixdoc
