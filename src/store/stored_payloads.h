// The helpers linked into the program when it was built, each in the stored
// payload format (see qh_store_file.h). Defined by the generated source of the
// pixdoc_payloads library.
#pragma once

#include <cstdint>
#include <span>

namespace pixdoc {

struct StoredPayload {
  // False in a build configured before the helper's target existed;
  // deploying then raises instead of writing an empty helper.
  bool builtIn = false;
  std::span<const std::uint8_t> data;
};

StoredPayload Jbig2Payload();
StoredPayload PdfLibPayload();

}  // namespace pixdoc
