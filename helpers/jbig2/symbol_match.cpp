#include "helpers/jbig2/symbol_match.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <optional>

namespace pixdoc::jbig2 {
namespace {

// ORs image `src` into a frame of `words` words per row at (ox, oy), ox >= 0.
void Render(const WordImage& src, int ox, int oy, int words, std::vector<uint64_t>& frame) {
  const int shift = ox & 63;
  const int base = ox >> 6;
  for (int y = 0; y < src.height; ++y) {
    const uint64_t* s = src.bits.data() + static_cast<size_t>(y) * src.words;
    uint64_t* d = frame.data() + static_cast<size_t>(y + oy) * words + base;
    for (int k = 0; k < src.words; ++k) {
      const uint64_t v = s[k];
      if (!v) continue;
      d[k] |= v >> shift;
      if (shift) d[k + 1] |= v << (64 - shift);
    }
  }
}

}  // namespace

WordImage ToWordImage(const Bitmap& bitmap) {
  WordImage img;
  img.width = bitmap.Width();
  img.height = bitmap.Height();
  img.words = (img.width + 63) / 64;
  img.bits.assign(static_cast<size_t>(img.words) * img.height, 0);
  for (int y = 0; y < img.height; ++y) {
    const uint8_t* row = bitmap.Row(y);
    uint64_t* dst = img.bits.data() + static_cast<size_t>(y) * img.words;
    for (int i = 0; i < (img.width + 7) / 8; ++i) {
      dst[i >> 3] |= static_cast<uint64_t>(row[i]) << (56 - 8 * (i & 7));
    }
    for (int k = 0; k < img.words; ++k) {
      uint64_t v = dst[k];
      img.pixels += std::popcount(v);
      while (v) {
        const int bit = std::countl_zero(v);
        img.sum_x += k * 64 + bit;
        img.sum_y += y;
        v &= ~(uint64_t{1} << (63 - bit));
      }
    }
  }
  return img;
}

int CountHolesSlow(const WordImage& image) {
  // White pixels outside the image frame are all one outer region; flood it
  // (4-connected, as befits 8-connected black), then count what is left.
  const int w = image.width + 2, h = image.height + 2;
  std::vector<uint8_t> grid(static_cast<size_t>(w) * h, 0);
  for (int y = 0; y < image.height; ++y) {
    const uint64_t* row = image.bits.data() + static_cast<size_t>(y) * image.words;
    for (int x = 0; x < image.width; ++x) {
      if ((row[x >> 6] >> (63 - (x & 63))) & 1) grid[static_cast<size_t>(y + 1) * w + x + 1] = 1;
    }
  }
  std::vector<int> stack;
  auto flood = [&](int start) {
    int size = 0;
    stack.assign(1, start);
    grid[start] = 2;
    while (!stack.empty()) {
      const int p = stack.back();
      stack.pop_back();
      ++size;
      const int x = p % w;
      const int next[4] = {x > 0 ? p - 1 : -1, x + 1 < w ? p + 1 : -1, p - w, p + w};
      for (int q : next) {
        if (q >= 0 && q < w * h && grid[q] == 0) {
          grid[q] = 2;
          stack.push_back(q);
        }
      }
    }
    return size;
  };
  flood(0);
  int holes = 0;
  for (int p = 0; p < w * h; ++p) {
    if (grid[p] == 0 && flood(p) >= 2) ++holes;
  }
  return holes;
}

namespace {

// Spreads `start` along the white runs of `white` it touches.
inline uint64_t SpreadInRow(uint64_t start, uint64_t white) {
  start &= white;
  for (;;) {
    const uint64_t next = start | (((start << 1) | (start >> 1)) & white);
    if (next == start) return start;
    start = next;
  }
}

// The white of an image no wider than 62 pixels in a frame with one white
// pixel all round, one 64-bit word per row: frame column c is bit c, FULL
// has the frame's h columns set.
std::vector<uint64_t> FramedWhite(const WordImage& image, uint64_t full) {
  std::vector<uint64_t> white(image.height + 2, full);
  for (int y = 0; y < image.height; ++y) {
    const uint64_t v = image.bits[y];  // pixel x at bit 63 - x
    uint64_t black = 0;
    // Reverse into frame order: pixel x goes to bit x + 1.
    for (uint64_t m = v; m;) {
      const int x = std::countl_zero(m);
      black |= uint64_t{1} << (x + 1);
      m &= ~(uint64_t{1} << (63 - x));
    }
    white[y + 1] = full & ~black;
  }
  return white;
}

// Spreads REGION within ALLOWED (4-connected) until it stops growing: whole
// rows at a time, rows 1 to h - 2 (the frame's top and bottom rows are
// never grown). DOWN_AND_UP alternates downward and upward passes; otherwise
// each pass takes the rows above and below together, top to bottom.
void GrowRegion(std::vector<uint64_t>& region, const std::vector<uint64_t>& allowed,
                bool down_and_up) {
  const int h = static_cast<int>(region.size());
  for (bool grew = true; grew;) {
    grew = false;
    auto grow_row = [&](int y, uint64_t neighbours) {
      const uint64_t r = SpreadInRow(region[y] | (neighbours & allowed[y]), allowed[y]);
      if (r != region[y]) {
        region[y] = r;
        grew = true;
      }
    };
    if (down_and_up) {
      for (int y = 1; y + 1 < h; ++y) grow_row(y, region[y - 1]);
      for (int y = h - 2; y >= 1; --y) grow_row(y, region[y + 1]);
    } else {
      for (int y = 1; y + 1 < h; ++y) grow_row(y, region[y - 1] | region[y + 1]);
    }
  }
}

// The white reached from outside the image: the frame's top and bottom rows
// and, row by row, the white runs touching the frame's sides, spread.
std::vector<uint64_t> OuterWhite(const std::vector<uint64_t>& white, uint64_t full, int w) {
  const int h = static_cast<int>(white.size());
  std::vector<uint64_t> reach(h, 0);
  reach[0] = full;
  reach[h - 1] = full;
  const uint64_t sides = (uint64_t{1} | (uint64_t{1} << (w - 1)));
  for (int y = 1; y + 1 < h; ++y) reach[y] = SpreadInRow(white[y] & sides, white[y]);
  GrowRegion(reach, white, true);
  return reach;
}

// Counts the 4-connected regions of ENCLOSED with at least two pixels,
// region by region (holes are few and small).
int CountRegions(std::vector<uint64_t> enclosed) {
  const int h = static_cast<int>(enclosed.size());
  int holes = 0;
  for (int y = 0; y < h; ++y) {
    while (enclosed[y]) {
      std::vector<uint64_t> region(h, 0);
      region[y] = SpreadInRow(enclosed[y] & (~enclosed[y] + 1), enclosed[y]);
      GrowRegion(region, enclosed, false);
      int size = 0;
      for (int k = 0; k < h; ++k) {
        size += std::popcount(region[k]);
        enclosed[k] &= ~region[k];
      }
      if (size >= 2) ++holes;
    }
  }
  return holes;
}

}  // namespace

int CountHoles(const WordImage& image) {
  // White outside the image is one outer region; it is flooded (4-connected,
  // as befits 8-connected black) with whole rows at a time, and what white
  // is left forms the holes.
  const int w = image.width + 2, h = image.height + 2;
  if (w > 64) return CountHolesSlow(image);
  const uint64_t full = w == 64 ? ~uint64_t{0} : (uint64_t{1} << w) - 1;
  const std::vector<uint64_t> white = FramedWhite(image, full);
  const std::vector<uint64_t> reach = OuterWhite(white, full, w);
  std::vector<uint64_t> enclosed(h);
  bool any = false;
  for (int y = 0; y < h; ++y) {
    enclosed[y] = white[y] & ~reach[y];
    any = any || enclosed[y];
  }
  return any ? CountRegions(std::move(enclosed)) : 0;
}

MatchLimits LimitsForThreshold(double threshold) {
  // 0.9 is the strictest setting, 0.4 the loosest; even the loosest keeps
  // every difference piece far below the size of any stroke part.
  const double loose = std::clamp((0.9 - threshold) / 0.5, 0.0, 1.0);
  MatchLimits m;
  m.max_piece = 4 + static_cast<int>(std::lround(loose * 2));
  m.max_edge_piece = 12 + static_cast<int>(std::lround(loose * 4));
  m.max_share = 0.25 + loose * 0.1;
  m.max_total_floor = 2;
  return m;
}

namespace {

// ORs row `y` of src into `row` (`words` words) at horizontal offset ox >= 0.
inline void RenderRow(const WordImage& src, int y, int ox, uint64_t* row) {
  const int shift = ox & 63;
  const uint64_t* s = src.bits.data() + static_cast<size_t>(y) * src.words;
  uint64_t* d = row + (ox >> 6);
  for (int k = 0; k < src.words; ++k) {
    const uint64_t v = s[k];
    d[k] |= v >> shift;
    if (shift) d[k + 1] |= v << (64 - shift);
  }
}

// Popcount is a single instruction on nearly every x86-64 processor in use,
// but not in the baseline instruction set: pick the version at load time.
#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target_clones("popcnt", "default")))
#endif
int XorCount(const uint64_t* a, const uint64_t* b, int n) {
  int count = 0;
  for (int i = 0; i < n; ++i) count += __builtin_popcountll(a[i] ^ b[i]);
  return count;
}

// Difference for a frame no wider than 64 pixels: row y of the frame is
// row y + y0 of a shifted right by shift_a and row y + y0 - dy of b
// shifted by shift_b.
#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target_clones("popcnt", "default")))
#endif
int DifferenceInOneWord(const WordImage& a, const WordImage& b, int dy, int y0, int shift_a,
                        int shift_b, int h, int limit) {
  int count = 0;
  for (int y = 0; y < h; ++y) {
    const int ya = y + y0, yb = y + y0 - dy;
    const uint64_t ra = ya >= 0 && ya < a.height ? a.bits[ya] >> shift_a : 0;
    const uint64_t rb = yb >= 0 && yb < b.height ? b.bits[yb] >> shift_b : 0;
    count += __builtin_popcountll(ra ^ rb);
    if (count > limit) return limit + 1;
  }
  return count;
}

// The area covering image a at the origin and image b at (dx, dy), in
// rows of `words` words with one spare word for shifted rendering.
struct Frame {
  int x0, y0;  // top-left corner relative to a
  int w, h;
  int words;
};

Frame FrameOf(const WordImage& a, const WordImage& b, int dx, int dy) {
  const int x0 = std::min(0, dx), y0 = std::min(0, dy);
  const int x1 = std::max(a.width, dx + b.width), y1 = std::max(a.height, dy + b.height);
  return {x0, y0, x1 - x0, y1 - y0, (x1 - x0 + 63) / 64 + 1};
}

// True when a 2x2 block of pixels is black in P and white in Q somewhere in
// the frame: a stroke part present on one side only.
bool HasOneSidedBlock(const std::vector<uint64_t>& p, const std::vector<uint64_t>& q,
                      const Frame& frame) {
  const int words = frame.words;
  for (int y = 0; y + 1 < frame.h; ++y) {
    for (int k = 0; k < words; ++k) {
      const size_t i = static_cast<size_t>(y) * words + k;
      const uint64_t only0 = p[i] & ~q[i];
      const uint64_t only1 = p[i + words] & ~q[i + words];
      const uint64_t both = only0 & only1;
      if (!both) continue;
      // Horizontal neighbour within the word, or across into the next word.
      if (both & (both << 1)) return true;
      if ((both & 1) && k + 1 < words) {
        const uint64_t n0 = p[i + 1] & ~q[i + 1];
        const uint64_t n1 = p[i + words + 1] & ~q[i + words + 1];
        if ((n0 & n1) >> 63) return true;
      }
    }
  }
  return false;
}

// Marks the pixels where frames A and B differ in GRID, a byte per pixel
// with a blank border of one pixel all round: kEdge where the pixel lies on
// an edge both share, kDetached elsewhere. A pixel lies on a shared edge
// when, across it in one direction, one neighbour is black in both and the
// opposite one white in both: the stroke is there in both, one pixel
// thicker in one. A slit cut into a stroke, or a bridge between two, has
// black on both sides and is detached.
constexpr uint8_t kDetached = 1, kEdge = 2, kVisited = 4;

void MarkDifference(const std::vector<uint64_t>& a, const std::vector<uint64_t>& b,
                    const Frame& frame, std::vector<uint8_t>& grid) {
  const int gw = frame.w + 2;
  const int words = frame.words;
  grid.assign(static_cast<size_t>(gw) * (frame.h + 2), 0);
  // Outside the frame everything is white in both.
  auto black = [&](int y, int k) -> uint64_t {
    if (y < 0 || y >= frame.h || k < 0 || k >= words) return 0;
    const size_t i = static_cast<size_t>(y) * words + k;
    return a[i] & b[i];
  };
  auto white = [&](int y, int k) -> uint64_t {
    if (y < 0 || y >= frame.h || k < 0 || k >= words) return ~uint64_t{0};
    const size_t i = static_cast<size_t>(y) * words + k;
    return ~(a[i] | b[i]);
  };
  // Pixel x is bit 63 - x: its left neighbour is the next higher bit.
  auto left = [](uint64_t row, uint64_t before) { return (row >> 1) | (before << 63); };
  auto right = [](uint64_t row, uint64_t after) { return (row << 1) | (after >> 63); };
  for (int y = 0; y < frame.h; ++y) {
    for (int k = 0; k < words; ++k) {
      const size_t i = static_cast<size_t>(y) * words + k;
      uint64_t v = a[i] ^ b[i];
      if (!v) continue;
      const uint64_t bl = left(black(y, k), black(y, k - 1));
      const uint64_t br = right(black(y, k), black(y, k + 1));
      const uint64_t wl = left(white(y, k), white(y, k - 1));
      const uint64_t wr = right(white(y, k), white(y, k + 1));
      const uint64_t edge = (bl & wr) | (br & wl) | (black(y - 1, k) & white(y + 1, k)) |
                            (black(y + 1, k) & white(y - 1, k));
      while (v) {
        const int bit = std::countl_zero(v);
        const uint64_t mask = uint64_t{1} << (63 - bit);
        const int x = k * 64 + bit;
        grid[static_cast<size_t>(y + 1) * gw + x + 1] = (edge & mask) ? kEdge : kDetached;
        v &= ~mask;
      }
    }
  }
}

// True when no 8-connected piece of the marked pixels in GRID (rows of GW
// bytes, blank border) has more than MAX_DETACHED pixels off the common
// edge or more than MAX_SIZE pixels in all.
bool PiecesWithin(std::vector<uint8_t>& grid, int gw, int max_detached, int max_size,
                  std::vector<int>& stack) {
  for (size_t start = 0; start < grid.size(); ++start) {
    if (grid[start] == 0 || (grid[start] & kVisited)) continue;
    int size = 0, detached = 0;
    stack.clear();
    stack.push_back(static_cast<int>(start));
    grid[start] |= kVisited;
    while (!stack.empty()) {
      const int p = stack.back();
      stack.pop_back();
      if ((grid[p] & kDetached) && ++detached > max_detached) return false;
      if (++size > max_size) return false;
      for (int ny = -1; ny <= 1; ++ny) {
        for (int nx = -1; nx <= 1; ++nx) {
          const int q = p + ny * gw + nx;
          if (grid[q] != 0 && !(grid[q] & kVisited)) {
            grid[q] |= kVisited;
            stack.push_back(q);
          }
        }
      }
    }
  }
  return true;
}

// Difference pixels allowed between a component and a symbol (see
// symbol_match.h: small print matches only exactly).
int AllowedDifference(const MatchLimits& limits, const WordImage& component,
                      const WordImage& symbol) {
  if (IsSmallPrint(component) || IsSmallPrint(symbol)) return 0;
  return std::max(limits.max_total_floor, static_cast<int>(component.pixels * limits.max_share));
}

// Both images have the same number of holes (counted when first needed).
bool SameHoleCount(const WordImage& a, const WordImage& b) {
  if (a.holes < 0) a.holes = CountHoles(a);
  if (b.holes < 0) b.holes = CountHoles(b);
  return a.holes == b.holes;
}

}  // namespace

// Number of differing pixels with b placed at (dx, dy) relative to a, or
// limit + 1 as soon as it exceeds limit. Rows are built one at a time so
// that clearly different shapes are given up after a few rows.
int Matcher::Difference(const WordImage& a, const WordImage& b, int dx, int dy, int limit) {
  const Frame frame = FrameOf(a, b, dx, dy);
  // Nearly every glyph: both rows fit one word, shifted into place.
  if (frame.w <= 64) return DifferenceInOneWord(a, b, dy, frame.y0, -frame.x0, dx - frame.x0, frame.h, limit);
  ra_.resize(frame.words);
  rb_.resize(frame.words);
  int count = 0;
  for (int y = 0; y < frame.h; ++y) {
    std::fill(ra_.begin(), ra_.end(), 0);
    std::fill(rb_.begin(), rb_.end(), 0);
    const int ya = y + frame.y0, yb = y + frame.y0 - dy;
    if (ya >= 0 && ya < a.height) RenderRow(a, ya, -frame.x0, ra_.data());
    if (yb >= 0 && yb < b.height) RenderRow(b, yb, dx - frame.x0, rb_.data());
    count += XorCount(ra_.data(), rb_.data(), frame.words);
    if (count > limit) return limit + 1;
  }
  return count;
}

// Both images rendered whole into fa_ and fb_ for the detailed checks.
void Matcher::RenderFrames(const WordImage& a, const WordImage& b, int dx, int dy) {
  const Frame frame = FrameOf(a, b, dx, dy);
  const size_t n = static_cast<size_t>(frame.words) * frame.h;
  fa_.assign(n, 0);
  fb_.assign(n, 0);
  Render(a, -frame.x0, -frame.y0, frame.words, fa_);
  Render(b, dx - frame.x0, dy - frame.y0, frame.words, fb_);
}

bool Matcher::Safe(const WordImage& a, const WordImage& b, int dx, int dy) {
  // Small glyphs tolerate proportionally less: a piece of a third of the
  // glyph's smaller side could be a stroke of it.
  const int max_piece =
      std::min(limits_.max_piece, std::max(1, std::min(a.width, a.height) / 3));
  const Frame frame = FrameOf(a, b, dx, dy);
  if (HasOneSidedBlock(fb_, fa_, frame) || HasOneSidedBlock(fa_, fb_, frame)) return false;
  MarkDifference(fa_, fb_, frame, grid_);
  return PiecesWithin(grid_, frame.w + 2, max_piece, std::max(max_piece, limits_.max_edge_piece),
                      stack_);
}

// The detailed checks of a position whose difference is within the limit.
bool Matcher::Confirm(const WordImage& component, const WordImage& symbol, int dx, int dy) {
  if (!SameHoleCount(component, symbol)) return false;
  RenderFrames(component, symbol, dx, dy);
  return Safe(component, symbol, dx, dy);
}

// Punctuation and thin strokes are told apart by their extent: a one-pixel
// tail makes a comma of a period, one more row an "l" of an "I". Small
// marks keep their exact box; the difference inside it must pass the same
// checks as any other.
std::optional<Matcher::Placement> Matcher::PlaceSmallMark(const WordImage& component,
                                                          const WordImage& symbol, int limit) {
  if (component.width != symbol.width || component.height != symbol.height) return std::nullopt;
  const int d = Difference(component, symbol, 0, 0, limit);
  if (d > limit) return std::nullopt;
  if (d > 0 && !Confirm(component, symbol, 0, 0)) return std::nullopt;
  return Placement{0, 0, d};
}

// Centroid alignment, then the neighbouring positions: the closest position
// within the limit.
std::optional<Matcher::Placement> Matcher::Closest(const WordImage& component,
                                                   const WordImage& symbol, int limit) {
  const double cx = static_cast<double>(component.sum_x) / std::max(component.pixels, 1) -
                    static_cast<double>(symbol.sum_x) / std::max(symbol.pixels, 1);
  const double cy = static_cast<double>(component.sum_y) / std::max(component.pixels, 1) -
                    static_cast<double>(symbol.sum_y) / std::max(symbol.pixels, 1);
  const int bx = static_cast<int>(std::lround(cx)), by = static_cast<int>(std::lround(cy));
  // Twice the allowance at the centroid position means no neighbouring
  // position can come within it either.
  const int d0 = Difference(component, symbol, bx, by, 2 * limit);
  if (d0 > 2 * limit) return std::nullopt;
  if (d0 == 0) return Placement{bx, by, 0};
  Placement best{0, 0, limit + 1};
  if (d0 <= limit) best = {bx, by, d0};
  for (int oy = -1; oy <= 1; ++oy) {
    for (int ox = -1; ox <= 1; ++ox) {
      if (!ox && !oy) continue;
      const int d =
          Difference(component, symbol, bx + ox, by + oy, std::min(limit, best.difference - 1));
      if (d < best.difference) best = {bx + ox, by + oy, d};
    }
  }
  if (best.difference > limit) return std::nullopt;
  return best;
}

// The closest position, checked in detail.
std::optional<Matcher::Placement> Matcher::PlaceNearCentroid(const WordImage& component,
                                                             const WordImage& symbol, int limit) {
  const std::optional<Placement> best = Closest(component, symbol, limit);
  if (!best || best->difference == 0) return best;
  if (!Confirm(component, symbol, best->dx, best->dy)) return std::nullopt;
  return best;
}

bool IsSmallPrint(const WordImage& image) { return std::max(image.width, image.height) < 16; }

bool IsSmallMark(const WordImage& image) {
  return std::min(image.width, image.height) < 4 || std::max(image.width, image.height) < 8;
}

bool Matcher::Match(const WordImage& component, const WordImage& symbol, int& dx, int& dy,
                    int& difference) {
  if (component.parts != symbol.parts) return false;
  const int limit = AllowedDifference(limits_, component, symbol);
  if (std::abs(component.pixels - symbol.pixels) > limit) return false;
  const std::optional<Placement> placement =
      IsSmallMark(component) || IsSmallMark(symbol) ? PlaceSmallMark(component, symbol, limit)
                                                    : PlaceNearCentroid(component, symbol, limit);
  if (!placement) return false;
  dx = placement->dx;
  dy = placement->dy;
  difference = placement->difference;
  return true;
}

bool Matcher::Nearest(const WordImage& component, const WordImage& symbol, int limit, int& dx,
                      int& dy, int& difference) {
  if (std::abs(component.pixels - symbol.pixels) > limit) return false;
  const std::optional<Placement> placement = Closest(component, symbol, limit);
  if (!placement) return false;
  dx = placement->dx;
  dy = placement->dy;
  difference = placement->difference;
  return true;
}

}  // namespace pixdoc::jbig2
