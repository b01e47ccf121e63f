#include "helpers/jbig2/text_region.h"

#include <algorithm>

#include "helpers/jbig2/byte_writer.h"
#include "helpers/jbig2/jbig2_arith.h"
#include "helpers/jbig2/refinement_region.h"

namespace pixdoc::jbig2 {
namespace {

enum Corner { kBottomLeft = 0, kTopLeft = 1 };

int FloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

struct Placed {
  int strip;
  int t;  // within the strip: 0 .. strips-1
  int s;
  int width;   // of the drawn bitmap
  uint32_t id;
  const SymbolInstance* inst;
};

int FloorHalf(int v) { return FloorDiv(v, 2); }

// The contexts of the refinement part of a text region.
struct RefinementCoding {
  IntegerContexts iari, iardw, iardh, iardx, iardy;
  RefinementContexts grstats;
};

// A refined instance after its RI bit: the size and place of the exact
// bitmap relative to its symbol, then (when asked) the bitmap itself.
void EncodeRefinedInstance(MqEncoder& mq, RefinementCoding& c, const Bitmap& exact,
                           const Bitmap& symbol, const SymbolInstance& inst, bool bitmap) {
  // The decoder places the symbol at (floor(RDW / 2) + RDX, floor(RDH / 2) +
  // RDY) in the refined bitmap.
  const int rdw = exact.Width() - symbol.Width();
  const int rdh = exact.Height() - symbol.Height();
  EncodeInteger(mq, c.iardw, rdw);
  EncodeInteger(mq, c.iardh, rdh);
  EncodeInteger(mq, c.iardx, inst.ref_dx - FloorHalf(rdw));
  EncodeInteger(mq, c.iardy, inst.ref_dy - FloorHalf(rdh));
  if (bitmap) EncodeRefinementBitmap(mq, c.grstats, exact, symbol, inst.ref_dx, inst.ref_dy);
}

// The instances in the order they are coded: strip by strip, and along a
// strip by their start, then their place within the strip.
std::vector<Placed> PlacedInstances(const TextRegionInput& in, int strips, Corner corner) {
  const std::vector<Bitmap>& symbols = *in.symbols;
  std::vector<Placed> placed;
  placed.reserve(in.instances->size());
  for (const SymbolInstance& inst : *in.instances) {
    const Bitmap& b = inst.refined >= 0 ? (*in.refined)[inst.refined] : symbols[inst.symbol];
    const int t = corner == kBottomLeft ? inst.y + b.Height() - 1 : inst.y;
    const int strip = FloorDiv(t - static_cast<int>(in.region.y), strips);
    placed.push_back({strip, t - static_cast<int>(in.region.y) - strip * strips,
                      inst.x - static_cast<int>(in.region.x), b.Width(),
                      static_cast<uint32_t>((*in.symbol_ids)[inst.symbol]), &inst});
  }
  std::sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) {
    if (a.strip != b.strip) return a.strip < b.strip;
    if (a.s != b.s) return a.s < b.s;
    return a.t < b.t;
  });
  return placed;
}

// The arithmetic-coded instances of the region, strip after strip.
std::vector<uint8_t> CodedInstances(const TextRegionInput& in, const std::vector<Placed>& placed,
                                    int strips, bool refine, bool refinement_bitmaps) {
  const std::vector<Bitmap>& symbols = *in.symbols;
  int code_len = 0;
  while ((size_t{1} << code_len) < symbols.size()) ++code_len;
  MqEncoder mq;
  IntegerContexts iadt, iafs, iads, iait;
  SymbolIdContexts iaid(code_len);
  RefinementCoding refinement;
  // Initial STRIPT 0; every strip's DT is then in units of strips.
  EncodeInteger(mq, iadt, 0);
  int strip = 0, first_s = 0;
  for (size_t i = 0; i < placed.size();) {
    const int this_strip = placed[i].strip;
    EncodeInteger(mq, iadt, this_strip - strip);
    strip = this_strip;
    EncodeInteger(mq, iafs, placed[i].s - first_s);
    first_s = placed[i].s;
    int cur_s = 0;
    bool first = true;
    for (; i < placed.size() && placed[i].strip == this_strip; ++i) {
      const Placed& p = placed[i];
      if (!first) EncodeInteger(mq, iads, p.s - cur_s);
      first = false;
      if (strips > 1) EncodeInteger(mq, iait, p.t);
      iaid.Encode(mq, p.id);
      if (refine) {
        const SymbolInstance& inst = *p.inst;
        EncodeInteger(mq, refinement.iari, inst.refined >= 0 ? 1 : 0);
        if (inst.refined >= 0) {
          EncodeRefinedInstance(mq, refinement, (*in.refined)[inst.refined], symbols[inst.symbol],
                                inst, refinement_bitmaps);
        }
      }
      // The decoder advances CURS past the symbol's width.
      cur_s = p.s + p.width - 1;
    }
    EncodeOob(mq, iads);
  }
  return mq.Finish();
}

// With refinement_bitmaps false the refined bitmaps are left out (no valid
// segment): their cost barely depends on the layout, which is chosen
// without them.
std::vector<uint8_t> EncodeWith(const TextRegionInput& in, int log_strips, Corner corner,
                                bool refinement_bitmaps) {
  const int strips = 1 << log_strips;
  const bool refine = std::any_of(in.instances->begin(), in.instances->end(),
                                  [](const SymbolInstance& inst) { return inst.refined >= 0; });
  const std::vector<Placed> placed = PlacedInstances(in, strips, corner);

  ByteWriter d;
  WriteRegionInfo(d, in.region);
  // SBHUFF 0, SBREFINE, LOGSBSTRIPS, REFCORNER, not transposed, OR,
  // default pixel 0, SBDSOFFSET 0, SBRTEMPLATE 0; the refinement adaptive
  // pixels follow when refining.
  d.U16(static_cast<uint32_t>((refine ? 2 : 0) | (log_strips << 2) | (corner << 4)));
  if (refine) {
    for (int8_t at : kNominalRefinementAt) d.I8(at);
  }
  d.U32(static_cast<uint32_t>(placed.size()));
  d.Append(CodedInstances(in, placed, strips, refine, refinement_bitmaps));
  return d.Take();
}

}  // namespace

std::vector<uint8_t> EncodeTextRegion(const TextRegionInput& input) {
  // Strip sizes with the bottom-left corner first; the top-left corner is
  // then tried with the best of them only (strips and corner barely
  // interact: both follow the lines of text).
  size_t best_size = 0;
  int best_strips = 0;
  for (int log_strips = 0; log_strips <= 3; ++log_strips) {
    const size_t size = EncodeWith(input, log_strips, kBottomLeft, false).size();
    if (best_size == 0 || size < best_size) {
      best_size = size;
      best_strips = log_strips;
    }
  }
  const Corner best_corner =
      EncodeWith(input, best_strips, kTopLeft, false).size() < best_size ? kTopLeft : kBottomLeft;
  return EncodeWith(input, best_strips, best_corner, true);
}

}  // namespace pixdoc::jbig2
