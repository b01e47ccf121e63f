// Exact coding of glyphs that no symbol may stand for.
//
// A symbol drawn only once costs its whole bitmap in the dictionary. When
// such a glyph is close to a symbol that stays (edge noise, a pixel of
// small print, the same letter a pixel wider), it is cheaper to code it as
// a refinement of that symbol: the text region then draws the glyph's own
// exact bitmap, and only its differing edge pixels cost much. Nothing is
// approximated: a refined glyph decodes bit for bit as scanned.
#pragma once

#include <vector>

#include "helpers/jbig2/symbol_classifier.h"
#include "helpers/jbig2/symbol_match.h"

namespace pixdoc::jbig2 {

// Differing pixels per glyph pixel up to which a glyph is refined rather
// than made a symbol of its own.
inline constexpr double kRefinementShare = 0.25;
// Symbols drawn at most this often are refined where it pays.
inline constexpr int kMaxRefinedUses = 2;

// Turns the symbols of cls drawn at most kMaxRefinedUses times into
// refinements of the closest kept symbol, where one is close enough, and
// drops them from cls.symbols; each of their instances then draws the
// dropped symbol's bitmap exactly, so the page decodes as before.
// exemplars[s] is cls.symbols[s] as a word image.
void RefineSingleUseSymbols(Classification& cls, const std::vector<WordImage>& exemplars);

}  // namespace pixdoc::jbig2
