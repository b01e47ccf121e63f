#include "helpers/jbig2/symbol_metrics.h"

#include <algorithm>
#include <numeric>
#include <unordered_map>

namespace pixdoc::jbig2 {
namespace {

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

Bitmap Padded(const Bitmap& s, int left, int right, int bottom) {
  Bitmap out(s.Width() + left + right, s.Height() + bottom);
  for (int y = 0; y < s.Height(); ++y) {
    for (int x = 0; x < s.Width(); ++x) {
      if (s.Get(x, y)) out.Set(x + left, y);
    }
  }
  return out;
}

int InstanceWidth(const Classification& cls, int i) {
  return cls.symbols[cls.instances[i].symbol].Width();
}

int InstanceHeight(const Classification& cls, int i) {
  return cls.symbols[cls.instances[i].symbol].Height();
}

int InstanceBottom(const Classification& cls, int i) {
  return cls.instances[i].y + InstanceHeight(cls, i) - 1;
}

// The median symbol height of the page, at least 1: the unit for every
// threshold below.
int TypicalHeight(const Classification& cls) {
  const int n = static_cast<int>(cls.instances.size());
  std::vector<int> heights(n);
  for (int i = 0; i < n; ++i) heights[i] = InstanceHeight(cls, i);
  return std::max(1, Median(heights));
}

// Text lines: instances sorted by vertical centre, split where the centres
// leave a clear gap.
std::vector<std::vector<int>> SplitIntoLines(const Classification& cls, int typical) {
  const int n = static_cast<int>(cls.instances.size());
  std::vector<int> order(n);
  std::iota(order.begin(), order.end(), 0);
  auto centre2 = [&](int i) { return 2 * cls.instances[i].y + InstanceHeight(cls, i); };
  std::sort(order.begin(), order.end(), [&](int a, int b) { return centre2(a) < centre2(b); });
  std::vector<std::vector<int>> lines(1);
  for (int k = 0; k < n; ++k) {
    if (k > 0 && centre2(order[k]) - centre2(order[k - 1]) > typical) lines.emplace_back();
    lines.back().push_back(order[k]);
  }
  return lines;
}

// The most common bottom row of a line; ties go to the higher row.
int Baseline(const Classification& cls, const std::vector<int>& line) {
  std::unordered_map<int, int> count;
  int baseline = InstanceBottom(cls, line[0]), best = 0;
  for (int i : line) {
    const int bottom = InstanceBottom(cls, i);
    const int c = ++count[bottom];
    if (c > best || (c == best && bottom < baseline)) {
      best = c;
      baseline = bottom;
    }
  }
  return baseline;
}

// What the lines say about each symbol: its depths below the baseline and the
// gaps to its close neighbours.
struct LineSamples {
  std::vector<std::vector<int>> depths;  // per symbol
  std::vector<Pair> pairs;
};

// Sorts each line left to right while sampling it.
LineSamples SampleLines(const Classification& cls, std::vector<std::vector<int>>& lines,
                        int typical) {
  LineSamples samples;
  samples.depths.resize(cls.symbols.size());
  for (std::vector<int>& line : lines) {
    const int baseline = Baseline(cls, line);
    for (int i : line) {
      samples.depths[cls.instances[i].symbol].push_back(InstanceBottom(cls, i) - baseline);
    }
    std::sort(line.begin(), line.end(),
              [&](int a, int b) { return cls.instances[a].x < cls.instances[b].x; });
    for (size_t k = 1; k < line.size(); ++k) {
      const int a = line[k - 1], b = line[k];
      const int gap = cls.instances[b].x - (cls.instances[a].x + InstanceWidth(cls, a));
      // Word spaces and column gaps say nothing about a symbol's bearings.
      if (gap >= 0 && gap <= typical / 4) {
        samples.pairs.push_back({cls.instances[a].symbol, cls.instances[b].symbol, gap});
      }
    }
  }
  return samples;
}

// Bottom margins: how many blank rows each symbol needs to reach the deepest
// common depth, capped at three typical heights. Reorders DEPTHS.
std::vector<int> BottomMargins(std::vector<std::vector<int>>& depths, int typical) {
  const int nsym = static_cast<int>(depths.size());
  std::vector<int> depth(nsym, 0);
  int deepest = 0;
  for (int s = 0; s < nsym; ++s) {
    depth[s] = std::clamp(Median(depths[s]), -2 * typical, typical);
    deepest = std::max(deepest, depth[s]);
  }
  std::vector<int> bottom(nsym);
  for (int s = 0; s < nsym; ++s) bottom[s] = std::clamp(deepest - depth[s], 0, 3 * typical);
  return bottom;
}

struct SideBearings {
  std::vector<int> left, right;
};

// Side bearings: gap(a, b) ~ right(a) + left(b), fitted by alternating
// medians.
SideBearings FitSideBearings(const std::vector<Pair>& pairs, int nsym) {
  SideBearings b{std::vector<int>(nsym, 0), std::vector<int>(nsym, 0)};
  std::vector<std::vector<int>> samples(nsym);
  for (int round = 0; round < 3; ++round) {
    for (auto& v : samples) v.clear();
    for (const Pair& p : pairs) samples[p.left].push_back(p.gap - b.left[p.right]);
    for (int s = 0; s < nsym; ++s) b.right[s] = samples[s].empty() ? 0 : Median(samples[s]);
    for (auto& v : samples) v.clear();
    for (const Pair& p : pairs) samples[p.right].push_back(p.gap - b.right[p.left]);
    for (int s = 0; s < nsym; ++s) b.left[s] = samples[s].empty() ? 0 : Median(samples[s]);
  }
  return b;
}

}  // namespace

void AddTextMargins(Classification& cls) {
  const int nsym = static_cast<int>(cls.symbols.size());
  if (cls.instances.size() < 2) return;
  const int typical = TypicalHeight(cls);
  std::vector<std::vector<int>> lines = SplitIntoLines(cls, typical);
  LineSamples samples = SampleLines(cls, lines, typical);
  const std::vector<int> pad_bottom = BottomMargins(samples.depths, typical);
  const SideBearings bearings = FitSideBearings(samples.pairs, nsym);

  // Side margins never exceed half a typical height.
  const int cap = std::max(1, typical / 2);
  std::vector<int> pad_left(nsym);
  for (int s = 0; s < nsym; ++s) {
    pad_left[s] = std::clamp(bearings.left[s], 0, cap);
    const int pad_right = std::clamp(bearings.right[s], 0, cap);
    if (pad_left[s] || pad_right || pad_bottom[s]) {
      cls.symbols[s] = Padded(cls.symbols[s], pad_left[s], pad_right, pad_bottom[s]);
    }
  }
  // A refined instance's exact bitmap gets its symbol's margins too, so that
  // it advances the cursor alike; the symbol keeps its place relative to it.
  for (SymbolInstance& inst : cls.instances) {
    inst.x -= pad_left[inst.symbol];
    if (inst.refined < 0) continue;
    Bitmap& exact = cls.refined[inst.refined];
    const int s = inst.symbol;
    const int right = std::clamp(bearings.right[s], 0, cap);
    if (pad_left[s] || right || pad_bottom[s]) exact = Padded(exact, pad_left[s], right, pad_bottom[s]);
  }
}

}  // namespace pixdoc::jbig2
