/*
 * Builds a text region segment by placing every symbol instance into strips of 1 to 8 rows,
 * measured from the region's corner, and sorting them. It then arithmetic-codes strip steps, first
 * S, S steps, T within the strip and symbol IDs. EncodeTextRegion encodes all eight combinations
 * of strip size and reference corner and returns the shortest.
 */
#include "text_region.h"

#include <algorithm>

#include "byte_writer.h"
#include "jbig2_arith.h"

namespace pixdoc::jbig2 {
namespace {

enum Corner { kBottomLeft = 0, kTopLeft = 1 };

// Rounds toward minus infinity for positive b. FloorDiv(-1, 4) is -1, so a row just above the
// region lands in strip -1 at t = 3, keeping t within 0..strips-1.
int FloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

struct Placed {
  int strip;
  int t;  // within the strip: 0 .. strips-1
  int s;
  int width;
  uint32_t id;
};

std::vector<uint8_t> EncodeWith(const TextRegionInput& in, int log_strips, Corner corner) {
  const int strips = 1 << log_strips;
  const std::vector<Bitmap>& symbols = *in.symbols;
  std::vector<Placed> placed;
  placed.reserve(in.instances->size());
  for (const SymbolInstance& inst : *in.instances) {
    const Bitmap& b = symbols[inst.symbol];
    const int t = corner == kBottomLeft ? inst.y + b.Height() - 1 : inst.y;
    const int strip = FloorDiv(t - static_cast<int>(in.region.y), strips);
    placed.push_back({strip, t - static_cast<int>(in.region.y) - strip * strips,
                      inst.x - static_cast<int>(in.region.x), b.Width(),
                      static_cast<uint32_t>((*in.symbol_ids)[inst.symbol])});
  }
  std::sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) {
    if (a.strip != b.strip) return a.strip < b.strip;
    if (a.s != b.s) return a.s < b.s;
    return a.t < b.t;
  });

  // Bits per symbol ID are the least n with 2^n >= symbols.size(): 3 for 5 symbols, 0 for one.
  int code_len = 0;
  while ((size_t{1} << code_len) < symbols.size()) ++code_len;
  MqEncoder mq;
  IntegerContexts iadt, iafs, iads, iait;
  SymbolIdContexts iaid(code_len);
  // Initial STRIPT 0; every strip's DT is then in units of strips.
  EncodeInteger(mq, iadt, 0);
  int strip = 0, first_s = 0;
  for (size_t i = 0; i < placed.size();) {
    const int this_strip = placed[i].strip;
    EncodeInteger(mq, iadt, this_strip - strip);
    strip = this_strip;
    // Each strip's first S is coded against the previous strip's first S; later instances are
    // coded against the last column of the symbol before.
    EncodeInteger(mq, iafs, placed[i].s - first_s);
    first_s = placed[i].s;
    int cur_s = 0;
    bool first = true;
    for (; i < placed.size() && placed[i].strip == this_strip; ++i) {
      const Placed& p = placed[i];
      if (!first) EncodeInteger(mq, iads, p.s - cur_s);
      first = false;
      // With one-row strips t is always 0 and is not coded.
      if (strips > 1) EncodeInteger(mq, iait, p.t);
      iaid.Encode(mq, p.id);
      // The decoder advances CURS past the symbol's width.
      cur_s = p.s + p.width - 1;
    }
    EncodeOob(mq, iads);
  }

  ByteWriter d;
  WriteRegionInfo(d, in.region);
  // SBHUFF 0, SBREFINE 0, LOGSBSTRIPS, REFCORNER, not transposed, OR,
  // default pixel 0, SBDSOFFSET 0.
  d.U16(static_cast<uint32_t>((log_strips << 2) | (corner << 4)));
  d.U32(static_cast<uint32_t>(placed.size()));
  d.Append(mq.Finish());
  return d.Take();
}

}  // namespace

std::vector<uint8_t> EncodeTextRegion(const TextRegionInput& input) {
  std::vector<uint8_t> best;
  for (int log_strips = 0; log_strips <= 3; ++log_strips) {
    for (Corner corner : {kBottomLeft, kTopLeft}) {
      std::vector<uint8_t> data = EncodeWith(input, log_strips, corner);
      // On a tie in size, the earlier try is kept.
      if (best.empty() || data.size() < best.size()) best = std::move(data);
    }
  }
  return best;
}

}  // namespace pixdoc::jbig2
