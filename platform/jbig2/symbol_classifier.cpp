#include "symbol_classifier.h"

#include <unordered_map>

#include "symbol_match.h"
#include "symbol_refinement.h"

namespace pixdoc::jbig2 {
namespace {

// Classes may differ from a component by this much in width and height.
constexpr int kSizeSlack = 2;

uint64_t SizeKey(int w, int h) { return (static_cast<uint64_t>(w) << 32) | static_cast<uint32_t>(h); }

// Small print matches only a symbol with the very same pixels; such
// symbols are found by a hash of their pixels instead of by comparison.
uint64_t PixelKey(const WordImage& img) {
  uint64_t h = SizeKey(img.width, img.height) * 0x9E3779B97F4A7C15ull;
  for (uint64_t w : img.bits) h = (h ^ w) * 0x100000001B3ull + (h >> 29);
  return h;
}

bool SamePixels(const WordImage& a, const WordImage& b) {
  return a.width == b.width && a.height == b.height && a.parts == b.parts && a.bits == b.bits;
}

}  // namespace

Classification ClassifyComponents(const std::vector<Component>& components, double threshold) {
  Classification out;
  Matcher matcher(LimitsForThreshold(threshold));
  std::vector<WordImage> exemplars;
  std::unordered_map<uint64_t, std::vector<int>> by_size;
  std::unordered_map<uint64_t, std::vector<int>> exact;  // small print by PixelKey
  out.instances.reserve(components.size());

  for (size_t i = 0; i < components.size(); ++i) {
    const Component& c = components[i];
    const int w = c.bitmap.Width(), h = c.bitmap.Height();
    if (w > kMaxSymbolSide || h > kMaxSymbolSide) {
      out.leftovers.push_back(static_cast<int>(i));
      continue;
    }
    WordImage img = ToWordImage(c.bitmap);
    img.parts = c.parts;
    int best = -1, best_dx = 0, best_dy = 0, best_diff = 0;
    const bool small = IsSmallPrint(img);
    if (small) {
      auto it = exact.find(PixelKey(img));
      if (it != exact.end()) {
        for (int s : it->second) {
          if (SamePixels(img, exemplars[s])) best = s;
        }
      }
    }
    // Same size first: identical glyphs are found there at once. Small print
    // is done with the lookup above, and it is no candidate for larger
    // glyphs either: a match with no difference has the very same box.
    for (int pass = 0; !small && pass < 2 && !(best >= 0 && best_diff == 0); ++pass) {
      for (int dh = -kSizeSlack; dh <= kSizeSlack; ++dh) {
        for (int dw = -kSizeSlack; dw <= kSizeSlack; ++dw) {
          if ((pass == 0) != (dw == 0 && dh == 0)) continue;
          auto it = by_size.find(SizeKey(w + dw, h + dh));
          if (it == by_size.end()) continue;
          for (int s : it->second) {
            if (IsSmallPrint(exemplars[s])) continue;
            int dx = 0, dy = 0, diff = 0;
            if (!matcher.Match(img, exemplars[s], dx, dy, diff)) continue;
            if (best < 0 || diff < best_diff) {
              best = s;
              best_dx = dx;
              best_dy = dy;
              best_diff = diff;
              if (diff == 0) break;
            }
          }
          if (best >= 0 && best_diff == 0) break;
        }
        if (best >= 0 && best_diff == 0) break;
      }
    }
    if (best < 0) {
      best = static_cast<int>(out.symbols.size());
      out.symbols.push_back(c.bitmap);
      if (small) exact[PixelKey(img)].push_back(best);
      exemplars.push_back(std::move(img));
      by_size[SizeKey(w, h)].push_back(best);
      best_dx = best_dy = 0;
    }
    out.instances.push_back({best, c.x + best_dx, c.y + best_dy});
  }
  RefineSingleUseSymbols(out, exemplars);
  return out;
}

}  // namespace pixdoc::jbig2
