// What recognition of one page yields: its text and its words in reading
// order, with the numbers the text layer groups them by.
#pragma once

#include <string>
#include <vector>

namespace pixdoc::ocrengine {

// A word's rectangle in pixels of the recognised image, x to the right and
// y downwards from the top-left corner. Right and bottom lie one past the
// last pixel of the word, so right - left is the width.
struct WordRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

struct OcrWord {
  // The block (paragraph) of the page the word belongs to, 0-based in
  // reading order. Several lines share it.
  int lineId = 0;
  // The text line of the word, 0-based and ascending in reading order, one
  // per line of the page: the text layer sets all words of a region on one
  // baseline at the region's height, so a region must never be more than a
  // line. Words of a line far apart from each other (a row of a form) form
  // regions of their own, one per stretch.
  int regionId = 0;
  std::string text;  // UTF-8, never empty
  // The word's first rectangle; the engine gives one per word. Its top and
  // bottom are kept within the band of the word's line (ascenders to
  // descenders, with a margin), and it ends where the next word of the line
  // starts at the latest.
  WordRect rect;
  // Blanks between this word and the one before it on its line, as the
  // recogniser read them; 0 inside Chinese and Japanese text, where words
  // follow each other without a space. The first word of a line has 0.
  int blanksBefore = 0;
  // The recogniser's confidence in the word, 0 to 100.
  float confidence = 0;
  // Whether the word stands in a vertical column (characters top to
  // bottom); its line is then the column, and lines follow right to left.
  bool vertical = false;
  // The baseline of the word's line on a page scanned crooked (from 1
  // degree on: read straightened, or read as it is up to 5 degrees): its
  // height at the word's left edge and its slope (pixels down per pixel
  // across). Set for the words of every line of such a page that has a
  // baseline; on a straight page every line is level.
  bool sloped = false;
  double baseline = 0;
  double slope = 0;
};

struct OcrLayout {
  std::string text;  // the page text as the engine assembles it, UTF-8
  std::vector<OcrWord> words;
  // The blocks that layout analysis found set in vertical columns, in
  // pixels of the recognised image; empty for a page of horizontal lines.
  std::vector<WordRect> verticalBlocks;

  // Characters recognised: the code points of all words (blanks between
  // words are not characters of a word).
  [[nodiscard]] int NumChars() const;
  // Characters of the words read with at least `minConfidence`.
  [[nodiscard]] int ConfidentChars(float minConfidence) const;
};

}  // namespace pixdoc::ocrengine
