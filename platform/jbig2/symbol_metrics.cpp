/*
 * Adds blank margins to symbol bitmaps, judged from how their instances sit on the page. Instances
 * are grouped into text lines by vertical centre, and each line's most common bottom is taken as
 * its baseline. Per-symbol depths below that baseline give the bottom pads, and narrow gaps
 * between horizontal neighbours give fitted left and right bearings. Instances then move left by
 * their symbol's left pad, so the ink stays put.
 */
#include "symbol_metrics.h"

#include <algorithm>
#include <numeric>
#include <unordered_map>

namespace pixdoc::jbig2 {
namespace {

// Reorders v. An even size yields the upper of the two middle values; an empty one yields 0.
int Median(std::vector<int>& v) {
  if (v.empty()) return 0;
  auto mid = v.begin() + static_cast<long>(v.size() / 2);
  std::nth_element(v.begin(), mid, v.end());
  return *mid;
}

struct Pair {
  int left;   // symbol on the left
  int right;  // symbol on the right
  int gap;    // blank columns between their boxes
};

// Ink moves right by left columns. Rows are added only below, so the top edge stays where it was.
Bitmap Padded(const Bitmap& s, int left, int right, int bottom) {
  Bitmap out(s.Width() + left + right, s.Height() + bottom);
  for (int y = 0; y < s.Height(); ++y) {
    for (int x = 0; x < s.Width(); ++x) {
      if (s.Get(x, y)) out.Set(x + left, y);
    }
  }
  return out;
}

}  // namespace

void AddTextMargins(Classification& cls) {
  const int n = static_cast<int>(cls.instances.size());
  const int nsym = static_cast<int>(cls.symbols.size());
  if (n < 2) return;
  auto width = [&](int i) { return cls.symbols[cls.instances[i].symbol].Width(); };
  auto height = [&](int i) { return cls.symbols[cls.instances[i].symbol].Height(); };
  auto bottom = [&](int i) { return cls.instances[i].y + height(i) - 1; };

  std::vector<int> heights(n);
  for (int i = 0; i < n; ++i) heights[i] = height(i);
  const int typical = std::max(1, Median(heights));

  // Text lines: instances sorted by vertical centre, split where the centres
  // leave a clear gap.
  std::vector<int> order(n);
  std::iota(order.begin(), order.end(), 0);
  // Twice the centre keeps whole pixels. A step above typical therefore means centres more than
  // half a typical height apart: over 10 pixels when typical is 20.
  auto centre2 = [&](int i) { return 2 * cls.instances[i].y + height(i); };
  std::sort(order.begin(), order.end(), [&](int a, int b) { return centre2(a) < centre2(b); });
  std::vector<std::vector<int>> lines(1);
  for (int k = 0; k < n; ++k) {
    if (k > 0 && centre2(order[k]) - centre2(order[k - 1]) > typical) lines.emplace_back();
    lines.back().push_back(order[k]);
  }

  // Depth of each symbol below its line's baseline (the most common bottom).
  std::vector<std::vector<int>> depths(nsym);
  std::vector<Pair> pairs;
  for (std::vector<int>& line : lines) {
    std::unordered_map<int, int> count;
    int baseline = bottom(line[0]), best = 0;
    for (int i : line) {
      const int c = ++count[bottom(i)];
      // Equally common bottoms go to the higher row.
      if (c > best || (c == best && bottom(i) < baseline)) {
        best = c;
        baseline = bottom(i);
      }
    }
    for (int i : line) depths[cls.instances[i].symbol].push_back(bottom(i) - baseline);
    std::sort(line.begin(), line.end(), [&](int a, int b) { return cls.instances[a].x < cls.instances[b].x; });
    for (size_t k = 1; k < line.size(); ++k) {
      const int a = line[k - 1], b = line[k];
      // With typical 40, only pairs 0 to 10 columns apart become samples.
      const int gap = cls.instances[b].x - (cls.instances[a].x + width(a));
      // Word spaces and column gaps say nothing about a symbol's bearings.
      if (gap >= 0 && gap <= typical / 4) {
        pairs.push_back({cls.instances[a].symbol, cls.instances[b].symbol, gap});
      }
    }
  }

  // Bottom margins: every symbol reaches the deepest common depth.
  std::vector<int> depth(nsym, 0);
  int deepest = 0;
  for (int s = 0; s < nsym; ++s) {
    depth[s] = std::clamp(Median(depths[s]), -2 * typical, typical);
    deepest = std::max(deepest, depth[s]);
  }

  // Side bearings: gap(a, b) ~ right(a) + left(b), fitted by alternating
  // medians.
  std::vector<int> left(nsym, 0), right(nsym, 0);
  std::vector<std::vector<int>> samples(nsym);
  for (int round = 0; round < 3; ++round) {
    for (auto& v : samples) v.clear();
    // Each half-round holds one side fixed and takes per-symbol medians of the remaining gap. The
    // first right bearings are plain median gaps, since left starts at 0.
    for (const Pair& p : pairs) samples[p.left].push_back(p.gap - left[p.right]);
    for (int s = 0; s < nsym; ++s) right[s] = samples[s].empty() ? 0 : Median(samples[s]);
    for (auto& v : samples) v.clear();
    for (const Pair& p : pairs) samples[p.right].push_back(p.gap - right[p.left]);
    for (int s = 0; s < nsym; ++s) left[s] = samples[s].empty() ? 0 : Median(samples[s]);
  }

  std::vector<int> pad_left(nsym), pad_right(nsym), pad_bottom(nsym);
  for (int s = 0; s < nsym; ++s) {
    // Negative bearings give no pad. Example: typical 30 caps side pads at 15 columns, and with
    // deepest 4 a symbol resting on the baseline (depth 0) gets 4 blank rows below.
    const int cap = std::max(1, typical / 2);
    pad_left[s] = std::clamp(left[s], 0, cap);
    pad_right[s] = std::clamp(right[s], 0, cap);
    pad_bottom[s] = std::clamp(deepest - depth[s], 0, 3 * typical);
    if (pad_left[s] || pad_right[s] || pad_bottom[s]) {
      cls.symbols[s] = Padded(cls.symbols[s], pad_left[s], pad_right[s], pad_bottom[s]);
    }
  }
  // Only the left pad shifts the drawn corner; the other pads lie beyond the ink.
  for (SymbolInstance& inst : cls.instances) inst.x -= pad_left[inst.symbol];
}

}  // namespace pixdoc::jbig2
