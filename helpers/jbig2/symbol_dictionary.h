// Symbol dictionary segment (T.88 6.5, 7.4.2): arithmetic coding, no
// refinement/aggregation, template 0 with nominal AT pixels, height classes,
// every symbol exported.
#pragma once

#include <cstdint>
#include <vector>

#include "helpers/jbig2/bitmap.h"

namespace pixdoc::jbig2 {

struct SymbolDictionary {
  std::vector<uint8_t> data;  // segment data field
  // order[k] = index (into the given symbols) of the k-th exported symbol,
  // i.e. the symbol ID a text region uses for it is k.
  std::vector<int> order;
  std::vector<int> id_of;  // inverse of order
};

SymbolDictionary EncodeSymbolDictionary(const std::vector<Bitmap>& symbols);

}  // namespace pixdoc::jbig2
