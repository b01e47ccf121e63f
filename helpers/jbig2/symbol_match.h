// The safety rule of symbol classification: when may a component be drawn
// as another component's bitmap without changing how the page reads?
//
// The comparison is made against the exact bitmap the decoder will draw, at
// the exact position it will draw it. The difference (XOR) must be edge
// noise only:
//   - no 2x2 block of the difference lies wholly on one side (a stroke,
//     serif, bar or dot present in one and absent in the other is at least
//     two pixels thick at text sizes; edge jitter is one pixel thick);
//   - no 8-connected piece of the difference has more than a few pixels
//     off the edge both share; a pixel is on the shared edge when, across
//     it, one neighbour is black in both and the opposite one white in both
//     (the stroke is there in both, one pixel thicker in one). A piece along
//     the shared edge may run for a dozen or so pixels: a scanned edge
//     shifted by one pixel over part of a stroke. A slit cut into a stroke
//     or a bridge over a gap has black on both sides and is off the edge;
//   - the whole difference is at most a quarter to a third of the glyph's
//     pixels (a scanned glyph has noise along every edge);
//   - both have the same number of holes (an "o" never becomes a "c", an
//     "e" never a "c", a "B" never a "3", also with one-pixel strokes where
//     the thickness test cannot tell).
//   - both consist of the same number of pieces (a "0" with a dot inside is
//     no "O", however small the dot);
//   - small print (under 16 pixels in both directions, e.g. 9 pt at 150 dpi
//     or 6 pt at 300 dpi) matches only exactly: at that size a single pixel
//     is all that tells an "I" from an "l" or a "B" from an "8";
//   - small marks (punctuation, thin strokes: under 4 pixels across or under
//     8 pixels long) keep their exact box, since their extent is what tells
//     a period from a comma or an "I" from an "l".
// The threshold only tightens or loosens the piece and share limits within
// bounds that keep every letter what it was.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "helpers/jbig2/bitmap.h"

namespace pixdoc::jbig2 {

// A bitmap as rows of 64-bit words, pixel 0 in the most significant bit.
struct WordImage {
  int width = 0;
  int height = 0;
  int words = 0;  // per row
  std::vector<uint64_t> bits;
  int pixels = 0;
  int parts = 1;  // pieces of a grouped glyph
  // Centroid times the pixel count (kept exact as integers).
  int64_t sum_x = 0;
  int64_t sum_y = 0;
  // Enclosed white regions of at least two pixels; computed when first
  // needed (-1 until then).
  mutable int holes = -1;
};

int CountHoles(const WordImage& image);
// The same by plain flood fill, for any width.
int CountHolesSlow(const WordImage& image);

WordImage ToWordImage(const Bitmap& bitmap);

// Under 16 pixels in both directions.
bool IsSmallPrint(const WordImage& image);
// Under 4 pixels across or under 8 pixels long.
bool IsSmallMark(const WordImage& image);

struct MatchLimits {
  int max_piece = 4;        // largest 8-connected piece of the difference off the common edge
  int max_edge_piece = 12;  // largest piece lying along an edge both have
  double max_share = 0.25;  // difference pixels per glyph pixel
  int max_total_floor = 2;  // difference always allowed regardless of size
};

MatchLimits LimitsForThreshold(double threshold);

// Scratch space reused between comparisons.
class Matcher {
 public:
  explicit Matcher(MatchLimits limits) : limits_(limits) {}

  // Tries to draw `symbol` for `component`. On success returns true and the
  // position of the symbol's top-left corner relative to the component's.
  [[nodiscard]] bool Match(const WordImage& component, const WordImage& symbol, int& dx,
                           int& dy, int& difference);

  // The position of `symbol` near the component's centroid where the fewest
  // pixels differ, when at most `limit` do; no safety checks, for coding the
  // component exactly as a refinement of the symbol.
  [[nodiscard]] bool Nearest(const WordImage& component, const WordImage& symbol, int limit,
                             int& dx, int& dy, int& difference);

 private:
  // Where the symbol goes and how many pixels then differ.
  struct Placement {
    int dx, dy;
    int difference;
  };

  [[nodiscard]] std::optional<Placement> PlaceSmallMark(const WordImage& component,
                                                        const WordImage& symbol, int limit);
  [[nodiscard]] std::optional<Placement> PlaceNearCentroid(const WordImage& component,
                                                           const WordImage& symbol, int limit);
  [[nodiscard]] std::optional<Placement> Closest(const WordImage& component,
                                                 const WordImage& symbol, int limit);
  [[nodiscard]] bool Confirm(const WordImage& component, const WordImage& symbol, int dx, int dy);
  int Difference(const WordImage& a, const WordImage& b, int dx, int dy, int limit);
  void RenderFrames(const WordImage& a, const WordImage& b, int dx, int dy);
  bool Safe(const WordImage& a, const WordImage& b, int dx, int dy);

  MatchLimits limits_;
  std::vector<uint64_t> fa_, fb_;  // whole frames
  std::vector<uint64_t> ra_, rb_;  // one row
  std::vector<uint8_t> grid_;
  std::vector<int> stack_;
};

}  // namespace pixdoc::jbig2
