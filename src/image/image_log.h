// The verdict on a converted image and the seven lines of its image log.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pixdoc {

// Qualified: the PDF exists, is not empty and is not larger than its source
// (compared as signed 64-bit numbers).
bool IsQualified(std::uint64_t outputSize, std::uint64_t sourceSize);

struct ImageLogFacts {
  std::string sourcePath;
  int width = 0;        // pixels of the last loaded frame
  int height = 0;
  int resolution = 0;   // its horizontal resolution
  int verticalResolution = 0;
  std::string colourDescription;
  std::uint64_t sourceSize = 0;
  std::string outputPath;
  std::uint64_t outputSize = 0;
  bool qualified = false;
  // Written after the size line's fields when not empty: which pages went
  // as mixed raster content (LayeringText).
  std::string layering;
  // The clockwise turn each page was shown upright with, in page order
  // (empty when no page was looked at).
  std::vector<int> pageTurns;
  // The pages (from 1) whose orientation was unsure: a turn was proposed
  // and the page's words did not confirm it, so it stays as scanned; said
  // after the turns when any.
  std::vector<int> pagesUnsurelyTurned;
  // The pages (from 1) left without a text layer because the recogniser
  // does not take pages of their size; said after the turns when any.
  std::vector<int> pagesWithoutText;
};

// "    宽高:" + mm + "," + mm + "mm dpi:" + R + " " + description: the page as
// it is made, the width in mm at the horizontal resolution and the height at
// the vertical one (PageResolutionOf, page_geometry.h); R is the horizontal.
std::string SizeLine(int width, int height, int xResolution, int yResolution,
                     const std::string& description);

// " 分层:" + one sign per page in page order: "是" for a page placed in
// layers, "否" for one that went the ordinary way.
std::string LayeringText(const std::vector<bool>& layeredPages);
// " 旋转:" + the turn in degrees when a page was turned, after the size
// line's fields: one page's turn ("90"), or for an image of several pages
// every page's in page order ("0,90,0"). Empty when no page was turned.
std::string TurnField(const std::vector<int>& pageTurns);
// " 方向不确定:" + the pages, separated by ","; empty when none.
std::string UnsureTurnField(const std::vector<int>& pagesUnsurelyTurned);
// " 页面超出识别尺寸,无文字层:" + the pages, separated by ","; empty when none.
std::string NoTextField(const std::vector<int>& pagesWithoutText);

void AppendImageLog(std::vector<std::string>& log, const ImageLogFacts& facts);

}  // namespace pixdoc
