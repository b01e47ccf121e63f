#include "src/ocr/layout/layout_words.h"

#include <charconv>
#include <cmath>

#include "src/ocr/layout/find_child.h"
#include "src/util/error.h"
#include "src/util/paths.h"
#include "src/util/text_files.h"

namespace pixdoc::ocr {

namespace {

[[noreturn]] void RaiseInvalid(pugi::xml_node element, const std::string& what,
                               const std::string& value) {
  throw Error("OCR文档数据无效!" + std::string(element.name()) + " " + what + "=\"" +
              SanitizeUtf8(value) + "\"");
}

[[noreturn]] void RaiseMissing(pugi::xml_node element, const std::string& what) {
  throw Error("OCR文档数据无效!" + std::string(element.name()) + " " + what + " missing");
}

// All text inside the element, in document order, as a DOM's text property
// gives it (a comment or a nested element does not split the number).
std::string ElementText(pugi::xml_node element) {
  struct Collector : pugi::xml_tree_walker {
    std::string text;
    bool for_each(pugi::xml_node& node) override {
      if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) text += node.value();
      return true;
    }
  } collector;
  element.traverse(collector);
  return collector.text;
}

double ScaleOf(pugi::xml_node scaleElement) {
  if (!scaleElement) return 1;
  const std::string raw = ElementText(scaleElement);
  const std::string text = TrimBlanks(raw);
  double value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, ec] = std::from_chars(text.data(), end, value, std::chars_format::general);
  // A scale of 0 would divide by zero and a negative one would mirror the
  // page: both are as unusable as no number at all.
  if (text.empty() || ec != std::errc() || stop != end || !std::isfinite(value) || value <= 0) {
    RaiseInvalid(scaleElement, "text", raw);
  }
  return value;
}

// The largest slope a baseline is taken with: 45 degrees.
constexpr double kMaxSlope = 1;

double SlopeAttribute(pugi::xml_node element) {
  const pugi::xml_attribute attribute = element.attribute("Slope");
  const std::string text = TrimBlanks(attribute.value());
  double value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, ec] = std::from_chars(text.data(), end, value, std::chars_format::general);
  if (text.empty() || ec != std::errc() || stop != end || !std::isfinite(value) ||
      std::abs(value) > kMaxSlope) {
    RaiseInvalid(element, "Slope", attribute.value());
  }
  return value;
}

// The word's block (LineId) when it is a whole number of 0 or more; -1
// otherwise. The block only groups lines for their font sizes, so a foreign
// document without it, or with something else in it, is read as before.
int BlockOf(pugi::xml_node element) {
  const std::string text = TrimBlanks(element.attribute("LineId").value());
  int value = -1;
  const char* end = text.data() + text.size();
  const auto [stop, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || stop != end || value < 0) return -1;
  return value;
}

}  // namespace

int IntegerAttribute(pugi::xml_node element, const char* name) {
  const pugi::xml_attribute attribute = element.attribute(name);
  if (!attribute) RaiseMissing(element, name);
  const std::string text = TrimBlanks(attribute.value());
  std::string_view digits = text;
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  int value = 0;
  const char* end = digits.data() + digits.size();
  const auto [stop, ec] = std::from_chars(digits.data(), end, value);
  if (digits.empty() || ec != std::errc() || stop != end) RaiseInvalid(element, name, attribute.value());
  return value;
}

double ReadLayoutScale(const LayoutDocument& document) {
  return ScaleOf(FindChildByName(document.Root(), "Bl_bz"));
}

PageLayout ReadLayout(const LayoutDocument& document) {
  PageLayout layout;
  const pugi::xml_node root = document.Root();
  layout.scale = ScaleOf(FindChildByName(root, "Bl_bz"));
  const pugi::xml_node area = FindChildByName(root, "Area");
  if (!area) return layout;
  layout.hasArea = true;
  layout.areaLeft = IntegerAttribute(area, "Left");
  layout.areaTop = IntegerAttribute(area, "Top");
  for (pugi::xml_node child = area.first_child(); child; child = child.next_sibling()) {
    if (child.type() != pugi::node_element) continue;
    PlacedWord word;
    word.regionId = IntegerAttribute(child, "RegionId");
    word.left = IntegerAttribute(child, "Left");
    word.top = IntegerAttribute(child, "Top");
    word.bottom = IntegerAttribute(child, "Bottom");
    const pugi::xml_attribute text = child.attribute("Text");
    if (!text) RaiseMissing(child, "Text");
    word.text = SanitizeUtf8(text.value());
    if (child.attribute("Vertical") && IntegerAttribute(child, "Vertical") != 0) {
      word.vertical = true;
      word.right = IntegerAttribute(child, "Right");
    }
    if (child.attribute("Baseline") && child.attribute("Slope")) {
      word.sloped = true;
      word.baseline = IntegerAttribute(child, "Baseline");
      word.slope = SlopeAttribute(child);
    }
    word.blockId = BlockOf(child);
    layout.words.push_back(std::move(word));
  }
  return layout;
}

}  // namespace pixdoc::ocr
