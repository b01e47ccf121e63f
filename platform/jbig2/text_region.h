// Text region segment (T.88 6.4, 7.4.5): arithmetic coding, no refinement,
// not transposed, combination OR. Strip size and reference corner are chosen
// per page by trying each and keeping the smallest.
#pragma once

#include <cstdint>
#include <vector>

#include "bitmap.h"
#include "segment_writer.h"
#include "symbol_classifier.h"

namespace pixdoc::jbig2 {

struct TextRegionInput {
  RegionInfo region;
  const std::vector<Bitmap>* symbols = nullptr;   // indexed by SymbolInstance::symbol
  const std::vector<int>* symbol_ids = nullptr;   // dictionary ID of each symbol
  const std::vector<SymbolInstance>* instances = nullptr;
};

std::vector<uint8_t> EncodeTextRegion(const TextRegionInput& input);

}  // namespace pixdoc::jbig2
