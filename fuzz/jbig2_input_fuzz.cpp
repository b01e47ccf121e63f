// The JBIG2 encoder's page input: any file Leptonica reads (the conversion
// hands it a BMP work file), made into the 1-bit page the encoder codes.
// A refused file is an InputError; anything else escaping is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_scratch.h"
#include "helpers/jbig2/image_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = pixdoc::fuzz::Scratch().Write("page", data, size);
  try {
    const pixdoc::jbig2::PageImage page = pixdoc::jbig2::ReadPageImage(path);
    if (page.bitmap.Width() <= 0 || page.bitmap.Height() <= 0) std::abort();
  } catch (const pixdoc::jbig2::InputError&) {
  }
  return 0;
}
