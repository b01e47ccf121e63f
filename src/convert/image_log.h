// The page geometry, the verdict and the seven lines of the image log.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pixdoc {

// A resolution of 0 or below would leave the page size undefined; such a
// frame is sized like one without resolution.
int EffectiveResolution(int dpi);

// Round(pixels / dpi * 72), halves to even, with EffectiveResolution.
long long PagePoints(int pixels, int dpi);

// Qualified: the PDF exists, is not empty and is not larger than its source
// (compared as signed 64-bit numbers).
bool IsQualified(std::uint64_t outputSize, std::uint64_t sourceSize);

struct ImageLogFacts {
  std::string sourcePath;
  int width = 0;        // pixels of the last loaded frame
  int height = 0;
  int resolution = 0;   // its horizontal resolution
  std::string colourDescription;
  std::uint64_t sourceSize = 0;
  std::string outputPath;
  std::uint64_t outputSize = 0;
  bool qualified = false;
};

// "    宽高:" + mm + "," + mm + "mm dpi:" + R + " " + description.
std::string SizeLine(int width, int height, int resolution, const std::string& description);

void AppendImageLog(std::vector<std::string>& log, const ImageLogFacts& facts);

}  // namespace pixdoc
