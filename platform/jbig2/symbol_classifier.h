// Groups the components of a page into symbol classes. Each class is drawn
// with its first member's bitmap (its exemplar); a component joins a class
// only when the safety rule of symbol_match.h accepts the exemplar at the
// position the text region will draw it.
#pragma once

#include <vector>

#include "bitmap.h"
#include "components.h"

namespace pixdoc::jbig2 {

struct SymbolInstance {
  int symbol = 0;  // index into Classification::symbols
  int x = 0;       // top-left corner of the drawn symbol, page coordinates
  int y = 0;
};

struct Classification {
  std::vector<Bitmap> symbols;
  std::vector<SymbolInstance> instances;
  // Components that are no symbols (too large); they go to a generic region.
  std::vector<int> leftovers;
};

// Largest width or height of a component treated as a symbol.
inline constexpr int kMaxSymbolSide = 300;

Classification ClassifyComponents(const std::vector<Component>& components, double threshold);

}  // namespace pixdoc::jbig2
