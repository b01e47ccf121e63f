#include "helpers/jbig2/components.h"

#include <algorithm>
#include <bit>
#include <numeric>
#include <optional>

namespace pixdoc::jbig2 {
namespace {

struct Run {
  int y;
  int x0;
  int x1;  // inclusive
};

int Find(std::vector<int>& parent, int i) {
  while (parent[i] != i) {
    parent[i] = parent[parent[i]];
    i = parent[i];
  }
  return i;
}

void Union(std::vector<int>& parent, int a, int b) {
  a = Find(parent, a);
  b = Find(parent, b);
  // The smaller index stays the root, so roots keep reading order.
  if (a < b) {
    parent[b] = a;
  } else if (b < a) {
    parent[a] = b;
  }
}

// Appends the black runs of one row, 64 pixels at a time.
void RowRuns(const Bitmap& page, int y, std::vector<Run>& runs) {
  const uint8_t* row = page.Row(y);
  const int w = page.Width();
  const int bytes = (w + 7) / 8;
  bool in_run = false;
  int start = 0;
  for (int i = 0; i < bytes; i += 8) {
    uint64_t v = 0;
    const int n = std::min(8, bytes - i);
    for (int k = 0; k < n; ++k) v |= static_cast<uint64_t>(row[i + k]) << (56 - 8 * k);
    if (v == (in_run ? ~uint64_t{0} : 0)) continue;
    const int base = i * 8;
    int pos = 0;
    while (pos < 64) {
      // Next pixel from pos on that ends the current state.
      const uint64_t m = (in_run ? ~v : v) << pos;
      if (m == 0) break;
      const int p = pos + std::countl_zero(m);
      if (in_run) {
        runs.push_back({y, start, base + p - 1});
      } else {
        start = base + p;
      }
      in_run = !in_run;
      pos = p;
    }
  }
  if (in_run) runs.push_back({y, start, w - 1});
}

// The black runs of a page in reading order, linked into 8-connected
// components as a union-find forest over run indices.
struct RunForest {
  std::vector<Run> runs;
  std::vector<int> parent;
};

// Links the runs of the row [begin, end) with those of the row above,
// [prev_begin, prev_end). Runs of both rows are sorted by x: one merge-like
// pass links every pair that touches with 8-connectivity.
void LinkToRowAbove(RunForest& forest, size_t prev_begin, size_t prev_end, size_t begin,
                    size_t end) {
  const std::vector<Run>& runs = forest.runs;
  size_t p = prev_begin;
  for (size_t c = begin; c < end; ++c) {
    while (p < prev_end && runs[p].x1 < runs[c].x0 - 1) ++p;
    for (size_t q = p; q < prev_end && runs[q].x0 <= runs[c].x1 + 1; ++q) {
      Union(forest.parent, static_cast<int>(c), static_cast<int>(q));
    }
  }
}

// Nothing when the page holds more than max_runs runs.
std::optional<RunForest> LinkRuns(const Bitmap& page, size_t max_runs) {
  RunForest forest;
  forest.runs.reserve(1 << 16);
  size_t prev_begin = 0, prev_end = 0;
  for (int y = 0; y < page.Height(); ++y) {
    const size_t begin = forest.runs.size();
    RowRuns(page, y, forest.runs);
    const size_t end = forest.runs.size();
    if (end > max_runs) return std::nullopt;
    forest.parent.resize(end);
    std::iota(forest.parent.begin() + static_cast<long>(begin), forest.parent.end(),
              static_cast<int>(begin));
    LinkToRowAbove(forest, prev_begin, prev_end, begin, end);
    prev_begin = begin;
    prev_end = end;
  }
  return forest;
}

struct ComponentBox {
  int x0, y0, x1, y1, pixels;
};

// The box and pixel count of every component, in order of its root (first
// run); index[root] receives the component's position. Nothing when there
// are more than max_components components.
std::optional<std::vector<ComponentBox>> MeasureComponents(RunForest& forest,
                                                           size_t max_components,
                                                           std::vector<int>& index) {
  const std::vector<Run>& runs = forest.runs;
  index.assign(runs.size(), -1);
  std::vector<ComponentBox> boxes;
  for (size_t i = 0; i < runs.size(); ++i) {
    const int root = Find(forest.parent, static_cast<int>(i));
    if (index[root] < 0) {
      if (boxes.size() >= max_components) return std::nullopt;
      index[root] = static_cast<int>(boxes.size());
      boxes.push_back({runs[i].x0, runs[i].y, runs[i].x1, runs[i].y, 0});
    }
    ComponentBox& b = boxes[index[root]];
    const Run& r = runs[i];
    b.x0 = std::min(b.x0, r.x0);
    b.x1 = std::max(b.x1, r.x1);
    b.y1 = std::max(b.y1, r.y);
    b.pixels += r.x1 - r.x0 + 1;
  }
  return boxes;
}

// Each component's bitmap, drawn from its own runs only.
std::vector<Component> DrawComponents(RunForest& forest, const std::vector<ComponentBox>& boxes,
                                      const std::vector<int>& index) {
  std::vector<Component> out(boxes.size());
  for (size_t k = 0; k < boxes.size(); ++k) {
    const ComponentBox& b = boxes[k];
    out[k].x = b.x0;
    out[k].y = b.y0;
    out[k].pixels = b.pixels;
    out[k].bitmap = Bitmap(b.x1 - b.x0 + 1, b.y1 - b.y0 + 1);
  }
  const std::vector<Run>& runs = forest.runs;
  for (size_t i = 0; i < runs.size(); ++i) {
    Component& c = out[index[Find(forest.parent, static_cast<int>(i))]];
    c.bitmap.SetRun(runs[i].y - c.y, runs[i].x0 - c.x, runs[i].x1 - c.x);
  }
  return out;
}

}  // namespace

std::vector<Component> ExtractComponents(const Bitmap& page, size_t max_components,
                                         bool* too_many) {
  if (too_many) *too_many = false;
  // Every component has at least one run; a page of many more runs than
  // allowed components is given up early, before the runs fill memory.
  const size_t max_runs = max_components == SIZE_MAX ? SIZE_MAX : max_components * 16;
  std::optional<RunForest> forest = LinkRuns(page, max_runs);
  std::vector<int> index;
  std::optional<std::vector<ComponentBox>> boxes;
  if (forest) boxes = MeasureComponents(*forest, max_components, index);
  if (!boxes) {
    if (too_many) *too_many = true;
    return {};
  }
  return DrawComponents(*forest, *boxes, index);
}

}  // namespace pixdoc::jbig2
