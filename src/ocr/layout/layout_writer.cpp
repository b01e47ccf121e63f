/*
 * Fills a layout document from one page recognition, mapping each word's rectangle to source
 * pixels (divided by the scale, shifted by the crop box, rounded halves to even) and building the
 * page text for both Area and the return value. All content goes into a fresh document, which is
 * moved into the caller's only after every check has passed.
 */
#include "src/ocr/layout/layout_writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "src/ocr/layout/page_text.h"
#include "src/util/error.h"
#include "src/util/round_half_even.h"

namespace pixdoc::ocr {

namespace {

// The shortest decimal text that reads back as the same number ("1", "0.5",
// "0.3333333333333333").
std::string ShortestDecimal(double value) {
  // 64 bytes fit the shortest round-trip form of any double.
  char buffer[64];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, end);
}

int ToPixel(double value) {
  // NaN, infinities and values beyond the range of int are refused before the cast, which could
  // not hold them.
  if (!std::isfinite(value) || value < std::numeric_limits<int>::min() ||
      value > std::numeric_limits<int>::max()) {
    throw Error("OCR文档数据无效!coordinate out of range");
  }
  return static_cast<int>(RoundHalfEven(value));
}

void SetInt(pugi::xml_node element, const char* name, long long value) {
  element.append_attribute(name).set_value(value);
}

}  // namespace

std::string AssemblePageText(const std::vector<RecognisedWord>& words) {
  PageTextAssembler assembler;
  for (const RecognisedWord& word : words) assembler.Add(word.regionId, word.text);
  return assembler.Text();
}

std::string WriteLayout(LayoutDocument& document, const PageRecognition& page) {
  const double s = page.scale;
  // Every coordinate is divided by the scale, so zero or a negative scale is refused before
  // anything is built.
  if (!std::isfinite(s) || s <= 0) throw Error("OCR文档数据无效!scale " + ShortestDecimal(s));

  LayoutDocument filled;
  filled.Reset();
  pugi::xml_node data = filled.Root();

  pugi::xml_node scale = data.append_child("Bl_bz");
  scale.text().set(ShortestDecimal(s).c_str());
  SetInt(scale, "Left", page.box.left);
  SetInt(scale, "Top", page.box.top);
  SetInt(scale, "Width", page.box.width);
  SetInt(scale, "Height", page.box.height);

  pugi::xml_node area = data.append_child("Area");
  SetInt(area, "Left", 0);
  SetInt(area, "Top", 0);
  SetInt(area, "Width", page.imageWidth);
  SetInt(area, "Height", page.imageHeight);

  PageTextAssembler text;
  // Without reported text, Area still gets a Text attribute, left empty.
  if (page.textReported) {
    for (const RecognisedWord& word : page.words) {
      const PixelRect& r = word.rect;
      const double left = r.left / s + page.box.left;
      const double top = r.top / s + page.box.top;
      pugi::xml_node element = area.append_child("Word");
      SetInt(element, "LineId", word.lineId);
      SetInt(element, "RegionId", word.regionId);
      SetInt(element, "Left", ToPixel(left));
      SetInt(element, "Top", ToPixel(top));
      // The width is taken in double so the subtraction cannot overflow int; e.g. r.left 50,
      // r.right 71, scale 2, box.left 100: left 125, right 10.5 + 125 = 135.5, rounded to 136.
      SetInt(element, "Right", ToPixel((static_cast<double>(r.right) - r.left) / s + left));
      SetInt(element, "Bottom", ToPixel((static_cast<double>(r.bottom) - r.top) / s + top));
      element.append_attribute("Text").set_value(word.text.c_str());
      if (word.vertical) SetInt(element, "Vertical", 1);
      // A confidence above 100 is clipped; a negative one is omitted.
      if (word.confidence >= 0) SetInt(element, "Conf", std::min(word.confidence, 100));
      // A non-finite slope drops both Baseline and Slope.
      if (word.sloped && std::isfinite(word.slope)) {
        SetInt(element, "Baseline", ToPixel(word.baseline / s + page.box.top));
        element.append_attribute("Slope").set_value(ShortestDecimal(word.slope).c_str());
      }
      text.Add(word.regionId, word.text);
    }
  }
  area.append_attribute("Text").set_value(text.Text().c_str());

  document = std::move(filled);
  return text.Text();
}

}  // namespace pixdoc::ocr
