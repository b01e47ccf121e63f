// Groups the components of a page into symbol classes. Each class is drawn
// with its first member's bitmap (its exemplar); a component joins a class
// only when the safety rule of symbol_match.h accepts the exemplar at the
// position the text region will draw it.
#pragma once

#include <vector>

#include "helpers/jbig2/bitmap.h"
#include "helpers/jbig2/components.h"

namespace pixdoc::jbig2 {

struct SymbolInstance {
  int symbol = 0;  // index into Classification::symbols
  int x = 0;       // top-left corner of the drawn bitmap, page coordinates
  int y = 0;
  // Index into Classification::refined when the instance is drawn as its
  // own exact bitmap, coded as a refinement of the symbol; -1 when the
  // symbol itself is drawn.
  int refined = -1;
  // For a refined instance: the symbol's top-left corner relative to the
  // exact bitmap's.
  int ref_dx = 0;
  int ref_dy = 0;
};

struct Classification {
  std::vector<Bitmap> symbols;
  std::vector<SymbolInstance> instances;
  // Exact bitmaps of the refined instances.
  std::vector<Bitmap> refined;
  // Components that are no symbols (too large); they go to a generic region.
  std::vector<int> leftovers;
};

// Largest width or height of a component treated as a symbol.
inline constexpr int kMaxSymbolSide = 300;

Classification ClassifyComponents(const std::vector<Component>& components, double threshold);

}  // namespace pixdoc::jbig2
