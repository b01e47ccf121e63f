/*
 * Builds the text of the image log for one conversion and decides whether the result is qualified.
 * The small field helpers each return an empty string when they have nothing to say, so
 * AppendImageLog can join them onto the size line unconditionally. AppendImageLog then writes the
 * seven lines in a fixed order, closing with a dashed separator.
 */
#include "src/image/image_log.h"

#include <cstdint>

#include "src/image/page_geometry.h"
#include "src/util/real_text.h"

namespace pixdoc {

// Equal sizes qualify, and a 0-byte output never does. For example, 900 against 1000 gives true.
bool IsQualified(std::uint64_t outputSize, std::uint64_t sourceSize) {
  const auto out = static_cast<std::int64_t>(outputSize);
  const auto src = static_cast<std::int64_t>(sourceSize);
  return out > 0 && out <= src;
}

std::string SizeLine(int width, int height, int xResolution, int yResolution,
                     const std::string& description) {
  const PageResolution dpi = PageResolutionOf(xResolution, yResolution);
  // Pixels divided by dots per inch give inches, and 25.4 turns those into mm. For example, 2480
  // px at 300 dpi gives about 209.97 mm.
  const double widthMm = static_cast<double>(width) / dpi.x * 25.4;
  const double heightMm = static_cast<double>(height) / dpi.y * 25.4;
  return "    宽高:" + FormatReal(widthMm) + "," + FormatReal(heightMm) +
         "mm dpi:" + std::to_string(dpi.x) + " " + description;
}

std::string LayeringText(const std::vector<bool>& layeredPages) {
  std::string text = " 分层:";
  for (bool layered : layeredPages) text += layered ? "是" : "否";
  return text;
}

std::string TurnField(const std::vector<int>& pageTurns) {
  bool turned = false;
  // Zeros are listed too once any page turned: {0,90,0} gives " 旋转:0,90,0", while {0,0} gives
  // nothing.
  for (int turn : pageTurns) turned = turned || turn != 0;
  if (!turned) return {};
  std::string field = " 旋转:";
  for (std::size_t i = 0; i < pageTurns.size(); ++i) {
    if (i > 0) field += ',';
    field += std::to_string(pageTurns[i]);
  }
  return field;
}

namespace {

// `name` + the pages, separated by ","; empty when there are none.
std::string PagesField(const char* name, const std::vector<int>& pages) {
  if (pages.empty()) return {};
  std::string field = name;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    if (i > 0) field += ',';
    field += std::to_string(pages[i]);
  }
  return field;
}

}  // namespace

std::string UnsureTurnField(const std::vector<int>& pagesUnsurelyTurned) {
  return PagesField(" 方向不确定:", pagesUnsurelyTurned);
}

std::string NoTextField(const std::vector<int>& pagesWithoutText) {
  return PagesField(" 页面超出识别尺寸,无文字层:", pagesWithoutText);
}

void AppendImageLog(std::vector<std::string>& log, const ImageLogFacts& facts) {
  log.push_back("原图像:" + facts.sourcePath);
  // The layering text goes in as it stands and is empty when the facts leave it unset.
  log.push_back(SizeLine(facts.width, facts.height, facts.resolution, facts.verticalResolution,
                         facts.colourDescription) +
                facts.layering + TurnField(facts.pageTurns) +
                UnsureTurnField(facts.pagesUnsurelyTurned) + NoTextField(facts.pagesWithoutText));
  log.push_back(" 大小:" + std::to_string(facts.sourceSize));
  log.push_back("转换后:" + facts.outputPath);
  log.push_back(" 大小:" + std::to_string(facts.outputSize));
  log.push_back(facts.qualified ? "处理结果:合格" : "处理结果:不合格");
  log.push_back("----------");
}

}  // namespace pixdoc
