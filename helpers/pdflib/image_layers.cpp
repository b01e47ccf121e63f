/*
 * Turns PDF_load_image's layering options into an ImageLayering and then rewrites an image
 * dictionary's text to match it. ParseLayering validates each option, turns a mask handle into an
 * object number through the caller's function, and refuses combinations a stencil mask cannot
 * have. LayeredDictionary works by replacing the exact 1-bit grey colour-space text that the
 * importers write; any other dictionary is refused. The two-colour space is built once at parse
 * time and only spliced in later.
 */
#include "helpers/pdflib/image_layers.h"

#include <cmath>
#include <cstdio>
#include <sstream>
#include <vector>

#include "helpers/pdflib/option_list.h"
#include "helpers/pdflib/pdf_failure.h"

namespace pdflib {
namespace {

constexpr std::string_view kBilevel = "/ColorSpace/DeviceGray/BitsPerComponent 1";

// "[/Indexed/DeviceRGB 1<RRGGBBRRGGBB>]" from "r g b r g b" (0 to 1 each):
// entry 0 is what a 1-bit grey sample shows as black, entry 1 as white, so
// a /Decode array of the image keeps its meaning.
std::string TwoColourSpace(const std::string& value) {
  // Each whitespace-separated token is checked as a number by OptionNumber.
  std::istringstream numbers(value);
  std::vector<double> samples;
  for (std::string number; numbers >> number;) {
    samples.push_back(OptionNumber("bilevelcolors", number));
  }
  if (samples.size() != 6) {
    throw Failure("Option 'bilevelcolors' needs six numbers (two RGB colours), not '" + value +
                  "'");
  }
  std::string space = "[/Indexed/DeviceRGB 1<";
  for (const double sample : samples) {
    // Written as a negated range test so that NaN is rejected as well.
    if (!(sample >= 0 && sample <= 1)) {
      throw Failure("Option 'bilevelcolors' value '" + value + "' is not between 0 and 1");
    }
    char hex[3];
    // Each sample is rounded to a byte: 1 becomes FF and 0.5 becomes 80 (127.5 rounds up). So "1 0
    // 0 0 0 1" gives [/Indexed/DeviceRGB 1<FF00000000FF>].
    std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned>(std::lround(sample * 255)));
    space += hex;
  }
  return space + ">]";
}

}  // namespace

ImageLayering ParseLayering(const char* optlist, const std::function<int(int)>& stencilObject) {
  static const AcceptedOptions accepted{{"imagemask"}, {"masked", "bilevelcolors"}};
  const auto options = ParseOptions(optlist, accepted);
  ImageLayering layering;
  if (const auto flag = options.find("imagemask"); flag != options.end()) {
    // Any value other than exactly "true" leaves stencil false.
    layering.stencil = flag->second == "true";
  }
  if (const auto masked = options.find("masked"); masked != options.end()) {
    const double handle = OptionNumber("masked", masked->second);
    // The handle must be a whole number in int range before the cast. stencilObject raises Failure
    // for handles that are not stencil masks.
    if (handle != std::floor(handle) || handle < 0 || handle > 2147483647) {
      throw Failure("Option 'masked' value '" + masked->second + "' is not an image handle");
    }
    layering.maskObject = stencilObject(static_cast<int>(handle));
  }
  if (const auto colours = options.find("bilevelcolors"); colours != options.end()) {
    layering.twoColours = TwoColourSpace(colours->second);
  }
  // The conflicts are checked only after all options are read, so the order of options in the list
  // does not matter.
  if (layering.stencil && layering.maskObject != 0) {
    throw Failure("An image mask cannot itself be masked ('imagemask' with 'masked')");
  }
  if (layering.stencil && !layering.twoColours.empty()) {
    throw Failure("An image mask has no colours of its own ('imagemask' with 'bilevelcolors')");
  }
  return layering;
}

std::string LayeredDictionary(std::string_view dict, const ImageLayering& layering,
                              const std::string& path) {
  std::string out(dict);
  if (!layering.twoColours.empty()) {
    // Needs the exact kBilevel text; a grey image with another depth, or fields in another order,
    // does not match.
    const size_t at = out.find(kBilevel);
    if (at == std::string::npos) {
      throw Failure("Image '" + path +
                    "' cannot take two colours ('bilevelcolors'): only 1-bit grey images can");
    }
    out.replace(at, kBilevel.size(),
                "/ColorSpace" + layering.twoColours + "/BitsPerComponent 1");
  }
  // Runs after the two-colour step. If both were set, that step would already have replaced
  // kBilevel and this step would throw; ParseLayering keeps the two apart.
  if (layering.stencil) {
    const size_t at = out.find(kBilevel);
    if (at == std::string::npos) {
      throw Failure("Image '" + path + "' cannot be an image mask: only 1-bit grey images can");
    }
    out.replace(at, kBilevel.size(), "/ImageMask true/BitsPerComponent 1");
  }
  // Appended as an indirect reference to generation 0 of the mask's object.
  if (layering.maskObject != 0) out += "/Mask " + std::to_string(layering.maskObject) + " 0 R";
  return out;
}

}  // namespace pdflib
