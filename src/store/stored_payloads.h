// The helpers linked into the program when it was built, each in the stored
// payload format (see qh_store_file.h). Defined by the generated source of the
// pixdoc_payloads library.
#pragma once

#include <cstdint>
#include <span>

namespace pixdoc {

// False in a build configured before the helpers could be built; deploying
// then raises instead of writing an empty helper.
bool PayloadsBuiltIn();

std::span<const std::uint8_t> Jbig2Payload();
std::span<const std::uint8_t> PdfLibPayload();

}  // namespace pixdoc
