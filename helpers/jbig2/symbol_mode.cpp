/*
 * Splits a page bitmap into connected components and codes them as JBIG2 region segments on page
 * 1. When extraction stops at kMaxComponents, the whole page becomes one generic region at the
 * origin instead. Otherwise the parts are grouped into glyphs, classified into symbols and padded
 * with text margins, then written as a symbol dictionary followed by a text region that refers to
 * it. Components the classifier leaves over are gathered into one more generic region that covers
 * their bounding box.
 */
#include "helpers/jbig2/symbol_mode.h"

#include <algorithm>
#include <climits>
#include <cstdio>

#include "helpers/jbig2/components.h"
#include "helpers/jbig2/generic_region.h"
#include "helpers/jbig2/symbol_classifier.h"
#include "helpers/jbig2/symbol_dictionary.h"
#include "helpers/jbig2/symbol_metrics.h"
#include "helpers/jbig2/text_region.h"

namespace pixdoc::jbig2 {

namespace {

// Far beyond any page of text (a dense A4 page of small print has some
// 10,000); pages beyond it are pictures in dots and code best as one
// generic region.
constexpr size_t kMaxComponents = 60000;

}  // namespace

void AddSymbolModeSegments(FileWriter& file, const Bitmap& page, double threshold, bool verbose) {
  bool too_many = false;
  // ExtractComponents stops at the limit and reports it through too_many; the parts found so far
  // are then not used at all.
  std::vector<Component> parts = ExtractComponents(page, kMaxComponents, &too_many);
  if (too_many) {
    if (verbose) std::fprintf(stderr, "jbig2: more than %zu components, one generic region\n", kMaxComponents);
    file.AddSegment(SegmentType::kImmediateGenericRegion, {}, 1, GenericRegionSegmentData(page, 0, 0));
    return;
  }
  const std::vector<Component> components = GroupGlyphParts(std::move(parts), kMaxSymbolSide);
  Classification cls = ClassifyComponents(components, threshold);
  // Margins must be added before the dictionary is encoded, since they pad the very bitmaps the
  // dictionary stores and move each instance's x to its padded corner.
  AddTextMargins(cls);

  if (!cls.symbols.empty()) {
    const SymbolDictionary dict = EncodeSymbolDictionary(cls.symbols);
    // The dictionary segment goes first so that its number exists for the text region to refer to.
    const uint32_t dict_number = file.AddSegment(SegmentType::kSymbolDictionary, {}, 1, dict.data);
    TextRegionInput text;
    // The region spans the whole page from the origin, so instance coordinates are page
    // coordinates.
    text.region = {static_cast<uint32_t>(page.Width()), static_cast<uint32_t>(page.Height()), 0, 0};
    text.symbols = &cls.symbols;
    text.symbol_ids = &dict.id_of;
    text.instances = &cls.instances;
    text.refined = &cls.refined;
    const std::vector<uint8_t> text_data = EncodeTextRegion(text);
    file.AddSegment(SegmentType::kImmediateTextRegion, {dict_number}, 1, text_data);
    if (verbose) {
      std::fprintf(stderr,
                   "jbig2: %zu components, %zu symbols (%zu bytes), %zu instances, %zu of them "
                   "refined (%zu bytes)\n",
                   components.size(), cls.symbols.size(), dict.data.size(), cls.instances.size(),
                   cls.refined.size(), text_data.size());
    }
  }

  if (!cls.leftovers.empty()) {
    // Inclusive bounds start at the extreme ints; leftovers is not empty here, so every bound gets
    // set. Components at x 10 width 5 and x 30 width 3 give x0 10 and x1 32, so the region is 23
    // wide.
    int x0 = INT_MAX, y0 = INT_MAX, x1 = INT_MIN, y1 = INT_MIN;
    for (int i : cls.leftovers) {
      const Component& c = components[i];
      x0 = std::min(x0, c.x);
      y0 = std::min(y0, c.y);
      x1 = std::max(x1, c.x + c.bitmap.Width() - 1);
      y1 = std::max(y1, c.y + c.bitmap.Height() - 1);
    }
    Bitmap region(x1 - x0 + 1, y1 - y0 + 1);
    for (int i : cls.leftovers) {
      const Component& c = components[i];
      for (int y = 0; y < c.bitmap.Height(); ++y) {
        for (int x = 0; x < c.bitmap.Width(); ++x) {
          // Each set pixel is shifted by the box origin; components that overlap simply share set
          // pixels.
          if (c.bitmap.Get(x, y)) region.Set(c.x - x0 + x, c.y - y0 + y);
        }
      }
    }
    // The region is coded at (x0, y0) on the page, so the leftovers land where they were scanned.
    const std::vector<uint8_t> data =
        GenericRegionSegmentData(region, static_cast<uint32_t>(x0), static_cast<uint32_t>(y0));
    file.AddSegment(SegmentType::kImmediateGenericRegion, {}, 1, data);
    if (verbose) {
      std::fprintf(stderr, "jbig2: %zu components in a generic region of %dx%d (%zu bytes)\n",
                   cls.leftovers.size(), region.Width(), region.Height(), data.size());
    }
  }
}

}  // namespace pixdoc::jbig2
