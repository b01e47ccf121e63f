#include "helpers/jbig2/symbol_classifier.h"

#include <unordered_map>

#include "helpers/jbig2/symbol_match.h"
#include "helpers/jbig2/symbol_refinement.h"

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

// The classes found so far, each by its exemplar.
class Exemplars {
 public:
  explicit Exemplars(double threshold) : matcher_(LimitsForThreshold(threshold)) {}

  // The class to draw img with and where its exemplar goes relative to img,
  // the closest one when several match; -1 when none does.
  int Find(const WordImage& img, int& dx, int& dy) {
    if (IsSmallPrint(img)) {
      // Small print matches only the very same pixels.
      dx = dy = 0;
      auto it = exact_.find(PixelKey(img));
      if (it == exact_.end()) return -1;
      for (int s : it->second) {
        if (SamePixels(img, images_[s])) return s;
      }
      return -1;
    }
    // Same size first: identical glyphs are found there at once. Small
    // print is no candidate: a match with no difference has the same box.
    int best = -1, best_diff = 0;
    for (int pass = 0; pass < 2; ++pass) {
      for (int dh = -kSizeSlack; dh <= kSizeSlack; ++dh) {
        for (int dw = -kSizeSlack; dw <= kSizeSlack; ++dw) {
          if ((pass == 0) != (dw == 0 && dh == 0)) continue;
          auto it = by_size_.find(SizeKey(img.width + dw, img.height + dh));
          if (it == by_size_.end()) continue;
          for (int s : it->second) {
            if (IsSmallPrint(images_[s])) continue;
            int sdx = 0, sdy = 0, diff = 0;
            if (!matcher_.Match(img, images_[s], sdx, sdy, diff)) continue;
            if (best < 0 || diff < best_diff) {
              best = s;
              dx = sdx;
              dy = sdy;
              best_diff = diff;
              if (diff == 0) return best;
            }
          }
        }
      }
    }
    return best;
  }

  int Add(WordImage img) {
    const int s = static_cast<int>(images_.size());
    if (IsSmallPrint(img)) exact_[PixelKey(img)].push_back(s);
    by_size_[SizeKey(img.width, img.height)].push_back(s);
    images_.push_back(std::move(img));
    return s;
  }

  const std::vector<WordImage>& Images() const { return images_; }

 private:
  Matcher matcher_;
  std::vector<WordImage> images_;
  std::unordered_map<uint64_t, std::vector<int>> by_size_;
  std::unordered_map<uint64_t, std::vector<int>> exact_;  // small print by PixelKey
};

}  // namespace

Classification ClassifyComponents(const std::vector<Component>& components, double threshold) {
  Classification out;
  Exemplars exemplars(threshold);
  out.instances.reserve(components.size());
  for (size_t i = 0; i < components.size(); ++i) {
    const Component& c = components[i];
    if (c.bitmap.Width() > kMaxSymbolSide || c.bitmap.Height() > kMaxSymbolSide) {
      out.leftovers.push_back(static_cast<int>(i));
      continue;
    }
    WordImage img = ToWordImage(c.bitmap);
    img.parts = c.parts;
    int dx = 0, dy = 0;
    int s = exemplars.Find(img, dx, dy);
    if (s < 0) {
      s = exemplars.Add(std::move(img));
      out.symbols.push_back(c.bitmap);
      dx = dy = 0;
    }
    out.instances.push_back({s, c.x + dx, c.y + dy});
  }
  RefineSingleUseSymbols(out, exemplars.Images());
  return out;
}

}  // namespace pixdoc::jbig2
