#include <algorithm>
#include <numeric>
#include <unordered_map>

#include "helpers/jbig2/components.h"

namespace pixdoc::jbig2 {
namespace {

struct Box {
  int x0, y0, x1, y1;  // inclusive
  int W() const { return x1 - x0 + 1; }
  int H() const { return y1 - y0 + 1; }
};

Box BoxOf(const Component& c) {
  return {c.x, c.y, c.x + c.bitmap.Width() - 1, c.y + c.bitmap.Height() - 1};
}

bool Overlap(int a0, int a1, int b0, int b1) { return a0 <= b1 && b0 <= a1; }

bool BelongTogether(const Box& a, const Box& b) {
  if (Overlap(a.x0, a.x1, b.x0, b.x1) && Overlap(a.y0, a.y1, b.y0, b.y1)) return true;
  const Box& small = a.W() * a.H() <= b.W() * b.H() ? a : b;
  const Box& large = &small == &a ? b : a;
  // Stacked: the small part's columns lie within the large part's, the
  // small part is clearly smaller, and the gap between them is short.
  if (small.x0 < large.x0 - 1 || small.x1 > large.x1 + 1) return false;
  if (small.H() * 2 > large.H()) return false;
  const int gap = small.y1 < large.y0 ? large.y0 - small.y1 - 1 : small.y0 - large.y1 - 1;
  return gap >= 0 && gap <= std::max(2, large.H() / 3);
}

// Groups of parts as a union-find forest; each root holds its group's box.
struct GroupForest {
  std::vector<int> parent;
  std::vector<Box> box;  // valid at roots

  explicit GroupForest(const std::vector<Box>& boxes) : parent(boxes.size()), box(boxes) {
    std::iota(parent.begin(), parent.end(), 0);
  }

  int Root(int i) {
    while (parent[i] != i) {
      parent[i] = parent[parent[i]];
      i = parent[i];
    }
    return i;
  }

  // Joins the groups of I and J unless their common box would exceed
  // MAX_SIDE; the lower root stays the root.
  void Join(int i, int j, int max_side) {
    const int ri = Root(i), rj = Root(j);
    if (ri == rj) return;
    const Box& gi = box[ri];
    const Box& gj = box[rj];
    const Box merged{std::min(gi.x0, gj.x0), std::min(gi.y0, gj.y0), std::max(gi.x1, gj.x1),
                     std::max(gi.y1, gj.y1)};
    if (merged.W() > max_side || merged.H() > max_side) return;
    const int root = std::min(ri, rj);
    parent[std::max(ri, rj)] = root;
    box[root] = merged;
  }
};

// Joins every part with the earlier parts that belong to the same glyph.
// Buckets of 64x64 pixels; each part is entered in every bucket its box
// touches and looks in every bucket its box, grown by the largest gap
// considered, touches.
GroupForest FindGroups(const std::vector<Box>& boxes, int max_side) {
  constexpr int kCell = 64;
  auto key = [](int cx, int cy) {
    return (static_cast<int64_t>(cx) << 32) ^ static_cast<uint32_t>(cy);
  };
  std::unordered_map<int64_t, std::vector<int>> cells;
  GroupForest groups(boxes);
  for (int i = 0; i < static_cast<int>(boxes.size()); ++i) {
    const Box& b = boxes[i];
    if (b.W() > max_side || b.H() > max_side) continue;
    const int grow = std::max(2, b.H() / 3) + 1;
    for (int cy = (b.y0 - grow) / kCell; cy <= (b.y1 + grow) / kCell; ++cy) {
      for (int cx = std::max(b.x0 - 1, 0) / kCell; cx <= (b.x1 + 1) / kCell; ++cx) {
        for (int j : cells[key(cx, cy)]) {
          if (BelongTogether(b, boxes[j])) groups.Join(i, j, max_side);
        }
      }
    }
    for (int cy = b.y0 / kCell; cy <= b.y1 / kCell; ++cy) {
      for (int cx = b.x0 / kCell; cx <= b.x1 / kCell; ++cx) cells[key(cx, cy)].push_back(i);
    }
  }
  return groups;
}

// Draws part C into group G and counts it there.
void AddPart(Component& g, const Component& c) {
  for (int y = 0; y < c.bitmap.Height(); ++y) {
    const uint8_t* row = c.bitmap.Row(y);
    for (int x = 0; x < c.bitmap.Width(); ++x) {
      if ((row[x >> 3] >> (7 - (x & 7))) & 1) g.bitmap.Set(c.x - g.x + x, c.y - g.y + y);
    }
  }
  g.pixels += c.pixels;
  ++g.parts;
}

// One component per group, in the order of the groups' roots: a part alone
// is moved in whole, a group of several parts is drawn anew from its parts.
std::vector<Component> MergeGroups(std::vector<Component>& components,
                                   const std::vector<Box>& boxes, GroupForest& groups) {
  const int n = static_cast<int>(components.size());
  std::vector<int> index(n, -1);
  std::vector<Component> out;
  out.reserve(n);
  for (int i = 0; i < n; ++i) {
    if (groups.Root(i) != i) continue;
    index[i] = static_cast<int>(out.size());
    const Box& box = groups.box[i];
    if (box.W() == boxes[i].W() && box.H() == boxes[i].H()) {
      out.push_back(std::move(components[i]));
    } else {
      Component g;
      g.x = box.x0;
      g.y = box.y0;
      g.bitmap = Bitmap(box.W(), box.H());
      g.parts = 0;
      out.push_back(std::move(g));
    }
  }
  for (int i = 0; i < n; ++i) {
    const int r = groups.Root(i);
    if (r == i && out[index[i]].pixels != 0) continue;  // moved in whole
    AddPart(out[index[r]], components[i]);
  }
  return out;
}

}  // namespace

std::vector<Component> GroupGlyphParts(std::vector<Component> components, int max_side) {
  std::vector<Box> boxes(components.size());
  for (size_t i = 0; i < components.size(); ++i) boxes[i] = BoxOf(components[i]);
  GroupForest groups = FindGroups(boxes, max_side);
  std::vector<Component> out = MergeGroups(components, boxes, groups);
  // Reading order of the groups' boxes.
  std::stable_sort(out.begin(), out.end(), [](const Component& a, const Component& b) {
    return a.y != b.y ? a.y < b.y : a.x < b.x;
  });
  return out;
}

}  // namespace pixdoc::jbig2
