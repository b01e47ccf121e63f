#include "helpers/jbig2/symbol_refinement.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <unordered_map>
#include <utility>

namespace pixdoc::jbig2 {
namespace {

// A reference may differ from the glyph by up to 2 pixels in width and
// height; the sizes closest to the glyph's come first, so that the search
// soon has a close reference and gives up on the others early.
constexpr auto kNearSizes = [] {
  std::array<std::pair<int, int>, 25> sizes{};
  int n = 0;
  for (int d = 0; d <= 4; ++d) {
    for (int dh = -2; dh <= 2; ++dh) {
      for (int dw = -2; dw <= 2; ++dw) {
        if ((dw < 0 ? -dw : dw) + (dh < 0 ? -dh : dh) == d) sizes[n++] = {dw, dh};
      }
    }
  }
  return sizes;
}();

uint64_t SizeKey(int w, int h) { return (static_cast<uint64_t>(w) << 32) | static_cast<uint32_t>(h); }

}  // namespace

void RefineSingleUseSymbols(Classification& cls, const std::vector<WordImage>& exemplars) {
  const int nsym = static_cast<int>(cls.symbols.size());
  std::vector<int> uses(nsym, 0);
  std::vector<std::vector<int>> users(nsym);
  for (int i = 0; i < static_cast<int>(cls.instances.size()); ++i) {
    const int s = cls.instances[i].symbol;
    ++uses[s];
    if (uses[s] <= kMaxRefinedUses) users[s].push_back(i);
  }
  // Symbols used more than once stay; those used once stay when nothing
  // kept before them is close, in page order, so that the first of a shape
  // becomes the reference of the ones after it.
  std::vector<bool> kept(nsym, false);
  std::unordered_map<uint64_t, std::vector<int>> kept_by_size;
  for (int s = 0; s < nsym; ++s) {
    if (uses[s] > kMaxRefinedUses) {
      kept[s] = true;
      kept_by_size[SizeKey(exemplars[s].width, exemplars[s].height)].push_back(s);
    }
  }
  Matcher matcher(MatchLimits{});
  for (int s = 0; s < nsym; ++s) {
    if (kept[s] || uses[s] == 0) continue;
    const WordImage& img = exemplars[s];
    const int limit = std::max(2, static_cast<int>(img.pixels * kRefinementShare)) / uses[s];
    int ref = -1, ref_dx = 0, ref_dy = 0, ref_diff = 0;
    for (const auto& [dw, dh] : kNearSizes) {
      auto it = kept_by_size.find(SizeKey(img.width + dw, img.height + dh));
      if (it == kept_by_size.end()) continue;
      for (int k : it->second) {
        int dx = 0, dy = 0, diff = 0;
        const int within = ref >= 0 ? ref_diff - 1 : limit;
        if (within < 0 || !matcher.Nearest(img, exemplars[k], within, dx, dy, diff)) continue;
        ref = k;
        ref_dx = dx;
        ref_dy = dy;
        ref_diff = diff;
      }
    }
    if (ref < 0) {
      kept[s] = true;
      kept_by_size[SizeKey(img.width, img.height)].push_back(s);
      continue;
    }
    for (int i : users[s]) {
      SymbolInstance& inst = cls.instances[i];
      inst.refined = static_cast<int>(cls.refined.size());
      inst.ref_dx = ref_dx;
      inst.ref_dy = ref_dy;
      inst.symbol = ref;
      cls.refined.push_back(cls.symbols[s]);
    }
  }
  // Renumber the kept symbols in their order.
  std::vector<int> new_index(nsym, -1);
  std::vector<Bitmap> symbols;
  for (int s = 0; s < nsym; ++s) {
    if (!kept[s]) continue;
    new_index[s] = static_cast<int>(symbols.size());
    symbols.push_back(std::move(cls.symbols[s]));
  }
  cls.symbols = std::move(symbols);
  for (SymbolInstance& inst : cls.instances) inst.symbol = new_index[inst.symbol];
}

}  // namespace pixdoc::jbig2
