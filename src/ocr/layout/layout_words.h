// What the text layer reads from an OCR layout document.
#pragma once

#include <pugixml.hpp>

#include <string>
#include <vector>

#include "src/ocr/layout/layout_document.h"

namespace pixdoc::ocr {

// The values that place one word: its region, its left edge and the top and
// bottom that, over all words of its region, make the region's extent.
struct PlacedWord {
  int regionId = 0;
  int left = 0;
  int top = 0;
  int bottom = 0;
  std::string text;  // UTF-8; malformed bytes of a foreign file became U+FFFD
  // Set in a vertical column (Vertical other than 0); right and the
  // column's width then come from Right.
  bool vertical = false;
  int right = 0;
  // The sloped baseline of the word's line (Baseline and Slope, both
  // given): its height at the word's left edge and its slope, down per
  // across. A word without them lies on its line's level band.
  bool sloped = false;
  int baseline = 0;
  double slope = 0;
  // The recogniser's block (paragraph) of the word (LineId); -1 when the
  // document gives none.
  int blockId = -1;
};

struct PageLayout {
  // The recognition scale (text of Bl_bz); 1 when the document has none.
  double scale = 1;
  // Whether the document has an Area; without one the page gets no text.
  bool hasArea = false;
  // Area's Left and Top, added to every word's coordinates.
  int areaLeft = 0;
  int areaTop = 0;
  // Every element child of Area, in document order.
  std::vector<PlacedWord> words;
};

// Bl_bz and Area are found with FindChildByName from the root element, so
// letter case and extra nesting do not matter; LineId, Right (but for a
// vertical word), Area's Width, Height and Text are not read. Raises "OCR文档数据无效!" followed by the
// element, the attribute and the value found, for a scale that is not a
// positive number or an attribute that is missing or not an integer in the
// range of int. An empty document reads as a page without Area.
[[nodiscard]] PageLayout ReadLayout(const LayoutDocument& document);

// The scale alone: the text of Bl_bz as a number, 1 when Bl_bz is missing.
[[nodiscard]] double ReadLayoutScale(const LayoutDocument& document);

// The integer attribute `name` of `element` (decimal, optional sign, blanks
// around it ignored); raises as ReadLayout does.
[[nodiscard]] int IntegerAttribute(pugi::xml_node element, const char* name);

}  // namespace pixdoc::ocr
