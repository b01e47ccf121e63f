// Filling an OCR layout document from one recognition of a page image.
#pragma once

#include <string>
#include <vector>

#include "src/ocr/layout/layout_document.h"

namespace pixdoc::ocr {

// A rectangle in pixels, x to the right and y downwards from the top-left
// corner; right and bottom as the recogniser gives them.
struct PixelRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

// One word as the recogniser returned it, its rectangle in pixels of the
// image that was recognised (after any resizing and cropping).
struct RecognisedWord {
  int lineId = 0;
  int regionId = 0;
  std::string text;  // UTF-8
  PixelRect rect;
  // Whether the word stands in a vertical column (its region is the
  // column); written as Vertical="1", absent for horizontal words.
  bool vertical = false;
  // The recogniser's confidence in the word, 0 to 100, written as Conf;
  // -1 when it gave none (no Conf).
  int confidence = -1;
  // The sloped baseline of the word's line, in pixels of the recognised
  // image: its height at the word's left edge and its slope (down per
  // across); written as Baseline (source pixels) and Slope, absent for a
  // word of a level line.
  bool sloped = false;
  double baseline = 0;
  double slope = 0;
};

// Where the recognised image came from within the source image.
struct ContentBox {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

struct PageRecognition {
  // The factor by which the image was resized before recognition; 1 when
  // it was not. Must be finite and above 0.
  double scale = 1;
  // The crop within the source image; the whole image when not cropped.
  ContentBox box;
  // The source image's size before any cropping or resizing.
  int imageWidth = 0;
  int imageHeight = 0;
  // Whether the recogniser reported page text at all. Without it the
  // document gets no words and an empty page text, whatever `words` holds.
  bool textReported = false;
  std::vector<RecognisedWord> words;  // in the recogniser's order
};

// Replaces the whole content of `document` with Bl_bz, Area and one Word per
// recognised word, coordinates brought back to source pixels
// (value / scale + box offset, rounded to the nearest integer, halves to
// even), and returns the page text that it also sets as Area's Text.
// Raises "OCR文档数据无效!" + reason for a scale that is not a positive
// number or a coordinate that leaves the range of a 32-bit integer; the
// document is then left as it was.
std::string WriteLayout(LayoutDocument& document, const PageRecognition& page);

// The page text of `words` by the assembly rule of PageTextAssembler.
[[nodiscard]] std::string AssemblePageText(const std::vector<RecognisedWord>& words);

}  // namespace pixdoc::ocr
