// Text region segment (T.88 6.4, 7.4.5): arithmetic coding, not transposed,
// combination OR. Strip size and reference corner are chosen per page by
// trying each and keeping the smallest. When some instance is refined the
// region codes refinements (SBREFINE, template 0, nominal adaptive pixels):
// such an instance is drawn as its exact bitmap, coded against its symbol.
#pragma once

#include <cstdint>
#include <vector>

#include "helpers/jbig2/bitmap.h"
#include "helpers/jbig2/segment_writer.h"
#include "helpers/jbig2/symbol_classifier.h"

namespace pixdoc::jbig2 {

struct TextRegionInput {
  RegionInfo region;
  const std::vector<Bitmap>* symbols = nullptr;   // indexed by SymbolInstance::symbol
  const std::vector<int>* symbol_ids = nullptr;   // dictionary ID of each symbol
  const std::vector<SymbolInstance>* instances = nullptr;
  const std::vector<Bitmap>* refined = nullptr;   // indexed by SymbolInstance::refined
};

std::vector<uint8_t> EncodeTextRegion(const TextRegionInput& input);

}  // namespace pixdoc::jbig2
